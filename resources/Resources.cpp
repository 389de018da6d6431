#include "Resources.h"

#include "FlatStyle.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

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

// The pre-rendered sizes of one picture, each read when first asked for: a
// start shows one size of a few icons and need not decode the others. Picks
// and scales sizes as Qt's own engine for added pixmaps does.
class PictureSizesEngine : public QIconEngine
{
public:
    explicit PictureSizesEngine(QMap<int, QString> files) : m_files(std::move(files)) {}

    QIconEngine* clone() const override { return new PictureSizesEngine(*this); }
    QString key() const override { return QStringLiteral("SigillaPictureSizes"); }
    bool isNull() override { return m_files.isEmpty(); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const int side : m_files.keys())
                sizes.append(QSize(side, side));
        }
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        if (m_files.isEmpty())
            return QSize();
        const int side = bestSide(size);
        return fitted(QSize(side, side), size);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        if (m_files.isEmpty())
            return QPixmap();
        QPixmap picture = loaded(bestSide(size));
        if (picture.isNull())
            return picture;
        const QSize shown = fitted(picture.size(), size);
        if (picture.size() != shown)
            picture = picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap generated =
                QApplication::style()->generatedIconPixmap(mode, picture, &option);
            if (!generated.isNull())
                picture = generated;
        }
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    // The smallest size that covers the request, else the largest there is.
    int bestSide(const QSize& size) const
    {
        const qint64 wanted = qint64(size.width()) * size.height();
        for (const int side : m_files.keys()) {
            if (qint64(side) * side >= wanted)
                return side;
        }
        return m_files.lastKey();
    }

    static QSize fitted(QSize picture, const QSize& room)
    {
        if (picture.width() > room.width() || picture.height() > room.height())
            picture.scale(room, Qt::KeepAspectRatio);
        return picture;
    }

    QPixmap loaded(int side)
    {
        if (const auto kept = m_loaded.constFind(side); kept != m_loaded.constEnd())
            return *kept;
        // Read as PNG outright: guessing the format would load every image
        // plugin, the SVG one with its library included.
        QImageReader reader(m_files.value(side), "png");
        reader.setAutoDetectImageFormat(false);
        const QPixmap picture = QPixmap::fromImage(reader.read());
        // Windows draw the small sizes again and again; the large ones go
        // once to the window manager, as the window's icon, and need not
        // stay in memory.
        if (side <= KeptSide && !picture.isNull())
            m_loaded.insert(side, picture);
        return picture;
    }

    static constexpr int KeptSide = 32;

    QMap<int, QString> m_files; // side in pixels -> resource
    QHash<int, QPixmap> m_loaded;
};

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
    QMap<int, QString> sizes;
    for (const int size : {16, 32, 64, 128}) {
        const QString png = QStringLiteral(":/pixmaps/%1_%2.png").arg(name).arg(size);
        if (QFile::exists(png))
            sizes.insert(size, png);
    }
    QIcon icon;
    const QString svg = QStringLiteral(":/icons/%1.svg").arg(name);
    if (!sizes.isEmpty())
        icon = QIcon(new PictureSizesEngine(sizes));
    else if (QFile::exists(svg))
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

namespace {
QString& dialogSheet()
{
    static QString sheet;
    return sheet;
}
} // namespace

bool applyStyle(QApplication& app, const QString& name)
{
    initSigillaResources();
    if (name.isEmpty())
        return false;
    QFile file(QStringLiteral(":/style/%1.qss").arg(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    dialogSheet() = QString::fromUtf8(file.readAll());

#ifdef Q_OS_WIN
    // Windows has the fonts the windows were laid out for; the forms and the
    // printed page name their metric twins on Linux.
    QFont::insertSubstitution(QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma"));
    QFont::insertSubstitution(QStringLiteral("Liberation Sans"), QStringLiteral("Arial"));
    const QString baseStyle = QStringLiteral("windowsvista");
#else
    const QString baseStyle = QStringLiteral("Fusion");
#endif
    if (QStyle* base = QStyleFactory::create(baseStyle))
        QApplication::setStyle(new FlatStyle(base));
    // The font goes in as the application font, not into the sheet: a sheet's
    // font would override fonts that single windows set for themselves.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    if (!app.styleSheet().isEmpty())
        app.setStyleSheet(dialogSheet());
    return true;
}

void applyDialogSheet()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && !dialogSheet().isEmpty() && app->styleSheet() != dialogSheet())
        app->setStyleSheet(dialogSheet());
}
