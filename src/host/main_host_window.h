#pragma once

#include <memory>
#include <optional>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "platform/host_view_controller.h"
#include "platform/method_channel.h"

class QSettings;

// The application's one window. It keeps its size and place across runs.
class MainHostWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainHostWindow)
public:
    static constexpr int firstRunWidth = 1200;
    static constexpr int firstRunHeight = 800;

    // The window state lives in the application's own settings, or in the given file (tests).
    explicit MainHostWindow(const QString& settingsFile = {}, QWidget* parent = nullptr);
    ~MainHostWindow() override;

    // Once, after construction: puts the embedding's view controller in the window, registers
    // the plug-ins and installs the keychain channel.
    void awakeFromNib();

    HostViewController* controller() const { return m_controller.data(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void restoreFrame();

    std::unique_ptr<QSettings> m_settings;
    QPointer<HostViewController> m_controller;
    std::optional<MethodChannel> m_keychainChannel;
};
