#pragma once

#include <QString>
#include <QWidget>

#include "brimlet/build_settings.h"

class BrandButton;
class QPushButton;

// The Azure card's sign-in box: "Login with Microsoft" (busy while a look-up runs), the two portal
// buttons that help the user find the IDs by hand, and a two-line note. It keeps no state: the tab
// sets it busy and acts on what it reports.
class AzureBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AzureBox)
public:
    // portalOrigin: where the two portal buttons lead.
    explicit AzureBox(QString portalOrigin = QString::fromUtf8(BuildSettings::azurePortalUrl),
                      QWidget* parent = nullptr);

    void setBusy(bool busy);
    QString subscriptionsPage() const;
    QString tenantPage() const;

Q_SIGNALS:
    void loginRequested();
    // An address for the tab's _launchUrl.
    void portalRequested(const QString& address);

private:
    QString m_portalOrigin;
    BrandButton* m_login;
};
