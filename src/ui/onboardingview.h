#pragma once

#include "ui/textbindings.h"

#include <array>
#include <functional>

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

// The first-run introduction in three steps: welcome, the request for Full Disk Access, done.
// It only moves forward; finishing is reported through `onFinish` and stored by the window.
class OnboardingView final : public QWidget
{
    Q_OBJECT

public:
    enum Step { welcome = 0, fullDiskAccess = 1, done = 2 };

    explicit OnboardingView(std::function<void()> onFinish, int stepCount = 3, QWidget *parent = nullptr);

    int step() const { return m_step; }
    int stepCount() const { return m_stepCount; }

    // The button that Return presses on the step shown.
    QPushButton *defaultButton() const;
    QPushButton *skipButton() const { return m_skip; }

Q_SIGNALS:
    void stepChanged(int step);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeStep(Step step);
    void setStep(int step);

    std::function<void()> m_onFinish;
    int m_step = 0;
    int m_stepCount;
    std::array<QWidget *, 3> m_blocks {};
    std::array<QPushButton *, 3> m_defaultButtons {};
    QPushButton *m_skip = nullptr;
    QWidget *m_indicator = nullptr;
    TextBindings m_texts;
};

} // namespace kestrune
