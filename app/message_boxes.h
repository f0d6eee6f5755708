#pragma once

#include <QString>

// The two modal boxes the window shows the operator. The window only speaks
// through this interface, so tests can script the answers and never open a
// real modal box.
class TQoMessageBoxes {
public:
    virtual ~TQoMessageBoxes() = default;
    // Error box: title "エラー", one button "OK".
    virtual void ErrorBox(const QString &text) = 0;
    // Warning box: title "警告", buttons "OK" and "キャンセル". True only for
    // "OK"; closing the box counts as "キャンセル".
    virtual bool WarningBox(const QString &text) = 0;
};

// The real boxes, centred on the screen.
class TQoScreenMessageBoxes final : public TQoMessageBoxes {
public:
    void ErrorBox(const QString &text) override;
    bool WarningBox(const QString &text) override;
};
