#pragma once

#include <QWidget>

class BrandButton;

// The Google Cloud card's "Login with Google", 12 points under the main field; busy while a look-up runs.
class GcpLoginButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GcpLoginButton)
public:
    explicit GcpLoginButton(QWidget* parent = nullptr);

    void setBusy(bool busy);

Q_SIGNALS:
    void loginRequested();

private:
    BrandButton* m_button;
};
