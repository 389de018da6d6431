// Pictures of the windows as the program draws them, to compare the look
// before and after a change pixel by pixel.
//
//   bench_shots OUTDIR PROGRAM_DIR APPDATA_DIR   toolbox, key window, new-key
//                                                form, options, decrypt window
//                                                and the toolbox again, empty
//                                                and with a file, as PNG
//   bench_shots --compare DIR_A DIR_B            differing pixels per picture
#include "AppWindows.h"
#include "DecryptDialog.h"
#include "KeyManagerDialog.h"
#include "NewKeyDialog.h"
#include "OptionsDialog.h"
#include "Paths.h"
#include "Startup.h"
#include "ToolboxWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

// Runs the event loop until the deadline passes, in slices of at most 10 ms so the deadline is
// checked often. It always waits the full time, even when no events are left.
void settle(int ms)
{
    const QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Shows and activates the window, runs 300 ms of events so layout, style and painting can finish,
// then renders the widget into a pixmap and saves it, with the format taken from the file suffix.
// Returns false only when saving fails.
bool shoot(QWidget& window, const QString& file)
{
    window.show();
    window.activateWindow();
    settle(300);
    return window.grab().save(file);
}

int compare(const QString& a, const QString& b)
{
    int failures = 0;
    // Only the PNG files found in A drive the walk, so a picture that exists only in B is never
    // reported. A picture missing from B loads as a null 0x0 image and shows up as a size
    // mismatch.
    const QStringList pictures = QDir(a).entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString& name : pictures) {
        // Both sides are converted to ARGB32 so pixel() compares the same packed format, even when
        // the two files were saved at different bit depths.
        const QImage left =
            QImage(a + QLatin1Char('/') + name).convertToFormat(QImage::Format_ARGB32);
        const QImage right =
            QImage(b + QLatin1Char('/') + name).convertToFormat(QImage::Format_ARGB32);
        if (left.size() != right.size()) {
            std::printf("%-16s size %dx%d against %dx%d\n", qPrintable(name), left.width(),
                        left.height(), right.width(), right.height());
            ++failures;
            continue;
        }
        long differing = 0;
        for (int y = 0; y < left.height(); ++y) {
            for (int x = 0; x < left.width(); ++x)
                differing += left.pixel(x, y) != right.pixel(x, y) ? 1 : 0;
        }
        std::printf("%-16s %dx%d, %ld pixels differ\n", qPrintable(name), left.width(),
                    left.height(), differing);
        // Each picture counts at most once, so the exit status is 1 when any picture differs in
        // size or in even one pixel.
        failures += differing ? 1 : 0;
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // The compare form is checked first because both forms have four arguments, counting the
    // program name.
    if (args.size() == 4 && args.at(1) == QLatin1String("--compare"))
        return compare(args.at(2), args.at(3));
    if (args.size() != 4) {
        std::fputs("usage: bench_shots OUTDIR PROGRAM_DIR APPDATA_DIR\n"
                   "       bench_shots --compare DIR_A DIR_B\n",
                   stderr);
        return 2;
    }
    const QString out = args.at(1);
    QDir().mkpath(out);
    Paths::setProgramDir(args.at(2));
    Paths::setAppDataDir(args.at(3));
    Startup::applyLook(app);

    AppWindows windows;
    // Each new result is put to the left of the && so every picture is still taken after an
    // earlier save fails.
    bool ok = shoot(windows.toolbox(), out + QStringLiteral("/toolbox.png"));
    ok = shoot(windows.keyManager(), out + QStringLiteral("/keys.png")) && ok;
    // Each dialog is hidden again once its picture is saved. Only the toolbox is left shown for
    // the last two pictures.
    windows.keyManager().hide();
    ok = shoot(windows.newKey(), out + QStringLiteral("/newkey.png")) && ok;
    windows.newKey().hide();
    ok = shoot(windows.options(), out + QStringLiteral("/options.png")) && ok;
    windows.options().hide();
    ok = shoot(windows.decrypt(), out + QStringLiteral("/decrypt.png")) && ok;
    windows.decrypt().hide();
    // The toolbox once more, now that the dialogs' look is loaded too.
    ok = shoot(windows.toolbox(), out + QStringLiteral("/toolbox-later.png")) && ok;
    // The file is passed straight to filesDropped, so the last picture shows the toolbox holding a
    // file without a real drag.
    windows.toolbox().filesDropped({QStringLiteral(
        "/home/praxis/Dokumente/Abrechnungen/2026/Dezember/Abrechnung_Quartal_4.pdf.gpg")});
    ok = shoot(windows.toolbox(), out + QStringLiteral("/toolbox-file.png")) && ok;
    return ok ? 0 : 1;
}
