#include "RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Laying the text out needs fonts, and fonts need an application. It gets
    // its own arguments: Qt would take some of the fuzzer's away.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static char name[] = "fuzz_rtf";
    static char* args[] = {name, nullptr};
    static int count = 1;
    static QGuiApplication app(count, args);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray rtf =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument doc;
    loadRtf(rtf, doc);
    doc.setTextWidth(420);
    doc.documentLayout()->documentSize();
    return 0;
}
