// Renders the SVG icons into the PNGs the program loads, so a start needs no
// SVG engine. The PNGs are what Qt's SVG icon engine draws at those sizes;
// tst_resources checks that they still are.
//
//   sigilla-render-icons SVG_DIR PNG_DIR
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: sigilla-render-icons SVG_DIR PNG_DIR\n", stderr);
        return 2;
    }
    const QDir svgs(args.at(1));
    QDir().mkpath(args.at(2));
    int failures = 0;
    for (const QString& file : svgs.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
        const QString name = file.chopped(4);
        // The arrows are drawn by the style sheet, which loads them itself.
        if (name.startsWith(QLatin1String("chevron_")))
            continue;
        const QIcon icon(svgs.filePath(file));
        const QList<int> sizes =
            name == QLatin1String("app") ? QList<int>{16, 32, 64, 128} : QList<int>{16, 32};
        for (const int size : sizes) {
            const QString out = QStringLiteral("%1/%2_%3.png").arg(args.at(2), name).arg(size);
            if (!icon.pixmap(size, size).save(out)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
                ++failures;
            }
        }
    }
    return failures ? 1 : 0;
}
