#pragma once

#include <QFrame>
#include <QString>

// The toolbox's line under its buttons: a notice of what just happened or
// what the program waits for; else the path of the file waiting to be
// decrypted, shortened in the middle; else a hint where to drop a file. A
// list view did this before, at a megabyte of the start's memory for one line.
class WaitingFileField final : public QFrame
{
    Q_OBJECT

public:
    explicit WaitingFileField(QWidget* parent = nullptr);

    // Empty while no file waits.
    QString path() const { return m_path; }
    void setPath(const QString& path);

    // Drawn while no file waits, in the window's font, but only once
    // showHint() is called: the first text costs a start its fonts.
    void setHint(const QString& hint);
    void showHint();

    // Shown in place of the file or the hint; empty for none.
    QString notice() const { return m_notice; }
    void setNotice(const QString& notice);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QString m_hint;
    QString m_notice;
    bool m_hintShown = false;
};
