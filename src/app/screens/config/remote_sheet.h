#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/json.h"
#include "core/ui/bottom_sheet.h"
#include "models/cloud_storage_config.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class SelectableTile;
class TextField;

// The translated texts of the sheets.
struct RemoteSheetTexts {
    QString addTitle;
    QString editTitle;
    QString selectProvider;
    QString remoteName;
    QString optional;
    QString save;
    QString close;
};

// The add and edit sheets of a storage remote: the inputs of the kind's fields (the kind chosen
// when adding, fixed when editing) and a name. Saving with a blank name does nothing; otherwise
// the sheet hands the trimmed name and the non-empty trimmed values over and closes. The sheet
// does not watch the storage state: it works on what it was opened with.
class RemoteSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteSheet)
public:
    using OnAdd = std::function<void(StringMap config, QString name, CloudStorageType type)>;
    using OnUpdate = std::function<void(QString remoteId, QString name, StringMap config)>;

    static RemoteSheet* showAdd(QWidget* anchor, const RemoteSheetTexts& texts, OnAdd onAdd);
    static RemoteSheet* showEdit(QWidget* anchor, const CloudStorageRemote& remote, const RemoteSheetTexts& texts,
                                 OnUpdate onUpdate);

    CloudStorageType selectedType() const { return m_type; }
    BottomSheet* sheet() const { return m_sheet; }

    // The window's share a sheet takes.
    QSize sizeHint() const override;

private:
    RemoteSheet(const RemoteSheetTexts& texts, std::optional<CloudStorageRemote> editing);

    void _buildProviderSelector(QVBoxLayout* body);
    void _buildKindTile(QVBoxLayout* body);
    TextField* _buildTextField(const QString& label, const QString& hint = {}, bool isSecret = false,
                               bool isMultiline = false, bool isOptional = false);
    void selectType(CloudStorageType type);
    void rebuildFields(const StringMap& values);
    void save();

    RemoteSheetTexts m_texts;
    std::optional<CloudStorageRemote> m_editing;
    CloudStorageType m_type;
    OnAdd m_onAdd;
    OnUpdate m_onUpdate;
    QPointer<BottomSheet> m_sheet;
    TextField* m_name = nullptr;
    QVBoxLayout* m_fieldsLayout = nullptr;
    QList<QPair<QString, TextField*>> m_fields;
    QList<QPair<CloudStorageType, SelectableTile*>> m_chips;
};
