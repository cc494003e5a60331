#include "generated_plugin_registrant.h"
