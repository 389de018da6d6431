#pragma once

#include <QStringList>
#include <QWidget>

namespace Ui {
class TfHauptForm;
}

// The toolbox: a small bar in the bottom-right corner, in front of all other
// windows, whose five buttons start the program's activities. It takes a
// file to decrypt by drop or from the command line and keeps the program to
// one running instance.
class TfHauptForm : public QWidget
{
    Q_OBJECT

public:
    // `commandLineFile`: the file named on the command line, or empty.
    explicit TfHauptForm(const QString& commandLineFile = QString(), QWidget* parent = nullptr);
    ~TfHauptForm() override;

    enum class State { Ready, FileWaiting };
    State state() const;
    QString waitingFile() const;

    // Handles a key press as the toolbox's hot keys do; true when it acted.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Files dropped on the file list, in the drop's order.
    void filesDropped(const QStringList& paths);
    // The first activation: offers the command-line file, then ends a second
    // instance. Later activations do nothing.
    void FormActivate();
    // Puts the whole frame into the bottom-right corner of the work area.
    void placeInCorner();

public Q_SLOTS:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void setReady();
    void setFileWaiting(const QString& path);
    bool handleDrop(QEvent* event);
    // Hot keys and drops, wherever in the toolbox they land.
    bool handleKeyOrDrop(QEvent* event);

    Ui::TfHauptForm* ui;
    QString m_commandLineFile;
    bool m_activated = false;
    bool m_placedAfterShow = false;
};

extern TfHauptForm* fHauptForm;
