#pragma once

// An on/off switch of the settings panes, in the small size: a capsule in the accent colour when on, with a
// white knob at the end it points to. A click toggles it and emits clicked(); setChecked() from code emits
// toggled() but never clicked(), so a pane that listens to clicked() writes only what the user did.

#include <QAbstractButton>

namespace quill {

class SettingsSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quill
