#pragma once

class PluginRegistry;

// Registers the native plug-ins with the registry, in their fixed order.
void RegisterGeneratedPlugins(PluginRegistry& registry);
