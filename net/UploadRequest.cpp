#include "UploadRequest.h"

#include "MD5.h"

QString authKey(const QDateTime& now)
{
    const QString stamp = now.toLocalTime().toString(QStringLiteral("ddMMyyyyHH"));
    return MD5DigestToStr(MD5String(stamp.toLatin1()));
}

QString uploadEndpoint(const QString& uploadUrl)
{
    return uploadUrl + QStringLiteral("/upload.php");
}

QString trimmedUserId(const QString& userId)
{
    qsizetype begin = 0;
    qsizetype end = userId.size();
    while (begin < end && userId.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && userId.at(end - 1).unicode() <= 0x20)
        --end;
    return userId.mid(begin, end - begin);
}

QString firma(const QString& arz, const QString& version)
{
    return arz + QLatin1Char('_') + version;
}
