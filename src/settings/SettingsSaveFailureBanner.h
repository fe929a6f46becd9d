#pragma once

// A banner across the top of the settings window's content while the settings cannot be saved: a caution sign,
// "Settings Not Saved", why (the system's reason, never cut off however long the file's path) and, while saves are
// tried again, that saving goes on; for settings that could not be read, "Settings Not Read" and what the program
// does until it can read them; for settings that were damaged at the start, "Settings Not Read" and where they were
// kept, until settings have been written in their place. It shows when saving starts to fail, only changes its text
// when the reason changes, and goes when a save succeeds: it is told once and asks nothing of the user, however many
// changes fail.

#include <QStringList>
#include <QWidget>

namespace quill {

class ConfigurationManager;

class SettingsSaveFailureBanner : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSaveFailureBanner(ConfigurationManager& configManager, QWidget* parent = nullptr);

    // The title ("Settings Not Saved", or "Settings Not Read") and the lines under it as drawn at the banner's
    // width.
    const QString& title() const { return m_title; }
    const QStringList& detailLines() const { return m_lines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the settings store's save status: shown while saves fail, with its reason.
    void showSaveStatus();
    QStringList linesForWidth(int width) const;

    ConfigurationManager& m_configManager;
    QString m_title;
    QStringList m_paragraphs;
    QStringList m_lines;
};

} // namespace quill
