#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A section's title (title medium, white) with an optional grey line under it. Plain text.
class SectionHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SectionHeader)
public:
    explicit SectionHeader(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};
