/*
 * Helpers that derive the upload's form values: the hourly key, the endpoint, the trimmed user ID
 * and the Firma field.
 */
#include "UploadRequest.h"

#include "TextTrim.h"

#include "MD5.h"

QString authKey(const QDateTime& now)
{
    // Converted to local time first, so the key follows the computer's clock.
    const QString stamp = now.toLocalTime().toString(QStringLiteral("ddMMyyyyHH"));
    return MD5DigestToStr(MD5String(stamp.toLatin1()));
}

QString uploadEndpoint(const QString& uploadUrl)
{
    return uploadUrl + QStringLiteral("/upload.php");
}

QString trimmedUserId(const QString& userId)
{
    return trimmedBlanksAndControls(userId);
}

QString firma(const QString& arz, const QString& version)
{
    return arz + QLatin1Char('_') + version;
}
