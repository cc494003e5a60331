#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QString>

#include "widgets/claw_card_logic.h"

class BottomSheet;

// The deploy log as rows of a list view: one model row per item, however long the log.
class LogItemModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogItemModel)
public:
    enum Role { markRole = Qt::UserRole + 1 };

    explicit LogItemModel(QList<ClawCardLogic::LogItem> items, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ClawCardLogic::LogItem> m_items;
};

// Opens the sheet over anchor's window with the items as they are now; later polls do not reach it.
BottomSheet* showLogsSheet(QWidget* anchor, const QString& title, QList<ClawCardLogic::LogItem> items);
