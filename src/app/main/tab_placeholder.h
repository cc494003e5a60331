#pragma once

#include <QString>
#include <QWidget>

class AppBar;
class QVBoxLayout;
class RootScope;

// Holds a tab's place in the shell until its screen is built: the tab's app bar over an empty body.
class TabPlaceholder final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabPlaceholder)
public:
    enum Option { plain, withLanguageSelector };

    TabPlaceholder(RootScope& scope, QString titleKey, Option option = plain, QWidget* parent = nullptr);

    // A widget shown at the top of the body, before the tab's own screen exists.
    void setLead(QWidget* lead);

private:
    void retranslate();

    RootScope& m_scope;
    QString m_titleKey;
    AppBar* m_appBar;
    QVBoxLayout* m_body = nullptr;
};
