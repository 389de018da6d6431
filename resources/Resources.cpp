#include "Resources.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>

#include <array>

void initSigillaResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// The key manager's image list in the order its commands refer to it.
constexpr std::array<const char*, 13> keyListNames = {
    "key_add",       // 0  new key
    "key_private",   // 1  private keys
    "key_public",    // 2  public keys
    "key_import",    // 3  import
    "folder_export", // 4  open the export folder
    "document",      // 5  spare, used by no command
    "exit",          // 6  close
    "key_password",  // 7  change the passphrase
    "key_remove",    // 8  delete a key
    "key_export",    // 9  export a key
    "printer",       // 10 print the fingerprint
    "row_secret",    // 11 "sec" rows
    "row_public",    // 12 "pub" rows
};

} // namespace

QIcon toolIcon(const QString& name)
{
    initSigillaResources();
    if (name.isEmpty())
        return QIcon();
    // Each icon is made once; the grid asks for its row images on every paint.
    static QHash<QString, QIcon> made;
    const auto known = made.constFind(name);
    if (known != made.constEnd())
        return *known;

    // The pre-rendered sizes spare the start the SVG engine; the SVG stays
    // for an icon that has none.
    QIcon icon;
    for (const int size : {16, 32, 64, 128}) {
        const QString png = QStringLiteral(":/pixmaps/%1_%2.png").arg(name).arg(size);
        if (!QFile::exists(png))
            continue;
        // Read as PNG outright: guessing the format would load every image
        // plugin, the SVG one with its library included.
        QImageReader reader(png, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    const QString svg = QStringLiteral(":/icons/%1.svg").arg(name);
    if (icon.isNull() && QFile::exists(svg))
        icon = QIcon(svg);
    if (!icon.isNull())
        made.insert(name, icon);
    return icon;
}

QIcon keyListImage(int index)
{
    if (index < 0 || index >= int(keyListNames.size()))
        return QIcon();
    return toolIcon(QString::fromLatin1(keyListNames[std::size_t(index)]));
}

QIcon appIcon()
{
    return toolIcon(QStringLiteral("app"));
}

bool applyStyle(QApplication& app, const QString& name)
{
    initSigillaResources();
    if (name.isEmpty())
        return false;
    QFile file(QStringLiteral(":/style/%1.qss").arg(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString sheet = QString::fromUtf8(file.readAll());

    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // The font goes in as the application font, not into the sheet: a sheet's
    // font would override fonts that single windows set for themselves.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    app.setStyleSheet(sheet);
    return true;
}
