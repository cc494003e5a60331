#pragma once

#include <array>

#include <QWidget>

class QVariantAnimation;
class SeenGate;

// Three grey dots that pulse one after another while a reply has not started, and only while seen.
class TypingDots final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TypingDots)
public:
    explicit TypingDots(QWidget* parent = nullptr);
    ~TypingDots() override;

    QSize sizeHint() const override;
    // The dot's opacity now, 0.3 to 0.8.
    qreal dotOpacity(int index) const;
    bool isRunning(int index) const;
    // The dots move now: they are seen.
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QVariantAnimation*, 3> m_animations{};
    SeenGate* m_seen = nullptr;
};
