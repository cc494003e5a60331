#pragma once

#include <QWidget>

class QPushButton;

// The Cloud Sync card: push all credentials, load them back, or delete the backend's copy. Its
// busy looks follow the credential store's flags, which the tab applies.
class CloudSyncCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloudSyncCard)
public:
    explicit CloudSyncCard(QWidget* parent = nullptr);

    void apply(bool isSyncing, bool isLoading);
    void setSyncAngle(qreal degrees);
    void setLoadAngle(qreal degrees);

Q_SIGNALS:
    void syncRequested();
    void loadRequested();
    void deleteAllRequested();

private:
    QPushButton* m_sync;
    QPushButton* m_load;
    QPushButton* m_deleteAll;
    bool m_isSyncing = false;
    bool m_isLoading = false;
};
