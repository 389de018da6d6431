#pragma once

#include <QDialog>
#include <QStringList>

class KeyListModel;
class QMenu;
class QPlainTextEdit;
class QTableView;

namespace Ui {
class TfKeyManager;
}

// The keys on the practice's keyrings as gpg lists them, one listing line per
// grid row. Pointing at a key shows its fingerprint in the information memo;
// a right click on a key offers the operations on it.
class TfKeyManager : public QDialog
{
    Q_OBJECT

public:
    explicit TfKeyManager(QWidget* parent = nullptr);
    ~TfKeyManager() override;

    // Whether the computer has a network connection.
    static bool IsOnline();

    // The key ID of the selected row (`currentPubSecRow`).
    QString selectedKey() const;
    // The grid's content.
    KeyListModel* gridModel() const { return m_model; }
    QTableView* grid() const;
    QMenu* popupMenu() const { return m_popupMenu; }

    // Values read at the last showing; the export and fingerprint commands
    // work with them.
    QString GpgDir;
    QString HomeDir;
    int sKey = 0;
    QString arz;
    int ExpKey = 0;
    bool online = false;

    // The last listing run's lines, and the list handed in beside them.
    QStringList output;
    QStringList errors;
    bool succeed = false;
    // Row under the pointer (-1: over no cell), the one before the last move,
    // and the row a mouse button was last released over: the selected key.
    int currentRow = 0;
    int currentRowBefore = 0;
    int currentPubSecRow = 0;
    bool isKeyExported = false;

    // The information memo.
    QPlainTextEdit* Memo1 = nullptr;

public Q_SLOTS:
    void acNewKeyExecute();
    void acPrivateKeyExecute();
    void acPublicKeyExecute();
    void acKeyImportExecute();
    void acKeyExportExecute();
    void acCloseExecute();
    void acChangePwdExecute();
    void acDeleteKeyExecute();
    void acPublicKeyExportExecute();
    void acPrivateKeyExportExecute();
    void acFingerabdruckdruckenExecute();

    // The pointer is over grid row `row` (-1 over no cell).
    void StringGrid1MouseMove(int row);
    // A mouse button was released over the grid; `globalPos` places the menu.
    void StringGrid1MouseUp(Qt::MouseButton button, const QPoint& globalPos);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void runListing(bool secret);
    void setMemoLines(const QStringList& lines);
    int rowAt(const QPoint& viewportPos) const;

    Ui::TfKeyManager* ui;
    KeyListModel* m_model = nullptr;
    QMenu* m_popupMenu = nullptr;
};

extern TfKeyManager* fKeyManager;
