/*
 * Implements NativeFile with Win32 wide-character calls; every path passes through wide(), which
 * turns slashes into backslashes before the UTF-16 conversion. Failures are reported as the
 * system's message text for the error code. Handles are HANDLE values cast into the integer
 * Handle, with INVALID_HANDLE_VALUE mapped to NoHandle by fromHandle. canReplace has no permission
 * bits to read, so it tests by doing: it makes and deletes a temporary file through createTemp,
 * then opens an existing file for writing.
 */
#include "NativeFile.h"

#include "RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

namespace {

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString systemReason(DWORD code)
{
    wchar_t* text = nullptr;
    // FormatMessageW allocates the buffer itself, freed below with LocalFree; the text is trimmed
    // because system messages end in a line break.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                                : QStringLiteral("Windows-Fehler %1").arg(code);
    if (text)
        ::LocalFree(text);
    return reason;
}

// The default argument is evaluated at the call, so no call may come between the failing one and
// setError.
void setError(QString* error, DWORD code = ::GetLastError())
{
    if (error)
        *error = systemReason(code);
}

HANDLE handleOf(NativeFile::Handle file)
{
    return reinterpret_cast<HANDLE>(file);
}

NativeFile::Handle fromHandle(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? NativeFile::NoHandle
                                          : reinterpret_cast<NativeFile::Handle>(handle);
}

// Folders, reparse points (links among them) and devices are excluded; anything else counts as a
// plain file.
bool isPlainFile(DWORD attributes)
{
    return (attributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

QByteArray timeText(const LARGE_INTEGER& time)
{
    // The raw count from FILE_BASIC_INFO, in 100-nanosecond units, so any change of the time
    // changes the text.
    return QByteArray::number(qlonglong(time.QuadPart));
}

} // namespace

namespace NativeFile {

// The mode is ignored here. Each attempt appends six characters drawn from the 62 letters and
// digits; CREATE_NEW fails when that name exists, and share mode 0 keeps others out while the file
// is open.
Handle createTemp(const QString& target, const char* marker, std::optional<unsigned>,
                  QString* tempPath, QString* error)
{
    static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int Attempts = 100;
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        QString candidate = target + QLatin1String(marker);
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(Alphabet[QRandomGenerator::global()->bounded(62)]);
        const HANDLE file = ::CreateFileW(wide(candidate).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            *tempPath = candidate;
            return fromHandle(file);
        }
        code = ::GetLastError();
        // Any error other than "exists", such as access denied, ends the loop at once, since
        // another name would not help.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            break;
    }
    // After 100 collisions the reported reason is the last "exists" code.
    setError(error, code);
    return NoHandle;
}

Handle openForReading(const QString& path, QString* error, bool* notRegular)
{
    if (notRegular)
        *notRegular = false;
    const auto refuse = [&] {
        if (error)
            *error = RegularFile::notRegularText(path);
        if (notRegular)
            *notRegular = true;
        return NoHandle;
    };
    // A folder or a device ("CON", "\\.\pipe\...") is refused before it
    // is opened; a link is followed, as on other systems.
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    // Unreadable attributes are no refusal here; CreateFileW below then reports the system's own
    // reason. Reparse points are not refused, so a link is followed.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return refuse();
    // FILE_SHARE_WRITE lets the file be read while another program still holds it open for
    // writing.
    const HANDLE file =
        ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setError(error);
        return NoHandle;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // GetFileType catches pipes and character devices that passed the attribute check, for
    // instance one put in the path's place in between.
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        ::CloseHandle(file);
        return refuse();
    }
    return fromHandle(file);
}

Handle openForAppending(const QString& path)
{
    // The link itself is opened, not its target, and then refused.
    const HANDLE file =
        ::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NoHandle;
    BY_HANDLE_FILE_INFORMATION info;
    // isPlainFile refuses the reparse point opened above, FILE_TYPE_DISK refuses devices; no owner
    // is compared.
    if (!::GetFileInformationByHandle(file, &info) || !isPlainFile(info.dwFileAttributes) ||
        ::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return NoHandle;
    }
    return fromHandle(file);
}

qint64 read(Handle file, char* data, qint64 size, QString* error)
{
    DWORD got = 0;
    // ReadFile takes a DWORD count, so one call reads at most 1 << 30 bytes; the caller reads
    // again for the rest.
    const DWORD wanted = DWORD(qMin<qint64>(size, 1 << 30));
    if (!::ReadFile(handleOf(file), data, wanted, &got, nullptr)) {
        setError(error);
        return -1;
    }
    return qint64(got);
}

bool writeAll(Handle file, const char* data, qint64 size, QString* error)
{
    while (size > 0) {
        DWORD written = 0;
        // Same 1 << 30 cap per WriteFile; larger sizes take several rounds.
        const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
        if (!::WriteFile(handleOf(file), data, chunk, &written, nullptr)) {
            setError(error);
            return false;
        }
        // A success that wrote nothing would loop for ever, so it ends as a full disk.
        if (written == 0) {
            setError(error, ERROR_DISK_FULL);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool sync(Handle file, QString* error)
{
    if (::FlushFileBuffers(handleOf(file)))
        return true;
    setError(error);
    return false;
}

bool close(Handle file, QString* error)
{
    if (::CloseHandle(handleOf(file)))
        return true;
    setError(error);
    return false;
}

qint64 size(Handle file)
{
    LARGE_INTEGER bytes;
    if (!::GetFileSizeEx(handleOf(file), &bytes))
        return -1;
    return bytes.QuadPart;
}

bool renameOver(const QString& from, const QString& to, QString* error)
{
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk, which is why syncFolder does
    // nothing here.
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    setError(error);
    return false;
}

bool remove(const QString& path)
{
    return ::DeleteFileW(wide(path).c_str());
}

bool syncFile(const QString& path, QString* error)
{
    // Flushing needs a handle that may write; nothing is written through it.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setError(error);
        return false;
    }
    const bool flushed = ::FlushFileBuffers(file);
    // The error code is taken before CloseHandle, which may overwrite it.
    const DWORD code = ::GetLastError();
    ::CloseHandle(file);
    if (!flushed)
        setError(error, code);
    return flushed;
}

void syncFolder(const QString&)
{
    // MOVEFILE_WRITE_THROUGH has already put the rename on disk.
}

bool isOwnRegularFile(const QString& path)
{
    // Only the user's own folders are looked at, private by their access
    // lists: what the user may delete there is the user's.
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && isPlainFile(attributes);
}

QByteArray stateLine(const QString& path)
{
    // Only attributes are read; a folder needs backup semantics to be opened.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArrayLiteral("-\n");
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO times;
    // Both calls are needed: the first gives volume serial, file index and size, the second the
    // modification and change times.
    const bool known = ::GetFileInformationByHandle(file, &info) &&
                       ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
    ::CloseHandle(file);
    if (!known)
        return QByteArrayLiteral("-\n");
    // The 64-bit index is joined from its high and low halves; the size below is joined the same
    // way.
    const quint64 index = quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    const quint64 bytes = quint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    // Volume serial and file index identify the file as device and inode do elsewhere; attributes
    // are printed in hex.
    return QByteArray::number(qulonglong(info.dwVolumeSerialNumber)) + ' ' +
           QByteArray::number(qulonglong(index)) + ' ' + QByteArray::number(qulonglong(bytes)) +
           ' ' + timeText(times.LastWriteTime) + ' ' + timeText(times.ChangeTime) + ' ' +
           QByteArray::number(qulonglong(info.dwFileAttributes), 16) + '\n';
}

bool canReplace(const QString& path)
{
    // The access lists decide, and only trying tells what they allow this
    // user: a new file in the folder, removed at once.
    const QFileInfo info(path);
    QString probe;
    // The probe is the path plus the marker and six random characters, so it lands in the target's
    // folder; no error text is wanted, only whether it worked.
    const Handle made = createTemp(path, ".sigilla-tmp-", std::nullopt, &probe, nullptr);
    if (made == NoHandle)
        return false;
    ::CloseHandle(handleOf(made));
    ::DeleteFileW(wide(probe).c_str());
    // With no file yet, being able to create in the folder is enough.
    if (!info.exists())
        return true;
    // GENERIC_WRITE with full sharing tests the file's access list without changing the file; the
    // handle is closed at once.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

} // namespace NativeFile
