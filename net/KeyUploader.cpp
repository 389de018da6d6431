#include "KeyUploader.h"

#include "KeyringBackup.h"
#include "QuotedPrintable.h"
#include "RegularFile.h"
#include "Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <mutex>
#include <thread>

namespace {

const char UserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";

void initCurlOnce()
{
    // Failure shows later as a handle that cannot be made.
    static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(status);
}

} // namespace

void KeyUploader::loadLibraryAhead()
{
    static std::once_flag started;
    std::call_once(started, [] { std::thread(initCurlOnce).detach(); });
}

namespace {

struct SocketWatch
{
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

// A notifier may be the one whose signal is being delivered right now.
void retire(QSocketNotifier* notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater();
}

struct Reply
{
    QByteArray body;
    bool cut = false;
    // Of the last response (a proxy's CONNECT answer comes first).
    QByteArray statusText;
    bool proxyChallenge = false;
};

// Keeps the short text of each status line and whether a proxy asked for
// its login; nothing else of the headers is needed.
size_t readHeader(char* data, size_t size, size_t count, void* target)
{
    auto* reply = static_cast<Reply*>(target);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(qMin<size_t>(bytes, 1024))).trimmed();
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the text follows the second blank.
        const QList<QByteArray> parts = line.split(' ');
        reply->statusText = parts.size() > 2
                                ? line.mid(line.indexOf(' ', parts.at(0).size() + 1) + 1)
                                : QByteArray();
        reply->proxyChallenge = false;
    } else if (line.toLower().startsWith("proxy-authenticate:")) {
        reply->proxyChallenge = true;
    }
    return bytes;
}

UploadResult::Failure transferFailure(CURLcode code, bool viaProxy)
{
    using Failure = UploadResult::Failure;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failure::NoProxyConnection;
    case CURLE_COULDNT_RESOLVE_HOST:
        return Failure::NoConnection;
    case CURLE_COULDNT_CONNECT:
        // With a proxy, the proxy is what curl connects to.
        return viaProxy ? Failure::NoProxyConnection : Failure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return Failure::NoAnswer;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return Failure::NotTrusted;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Failure::BadAddress;
    default:
        return Failure::Other;
    }
}

// Keeps the first MaxReplyBytes; returning short of the whole piece then
// ends the transfer, so an endless reply costs neither memory nor time.
size_t appendReply(char* data, size_t size, size_t count, void* target)
{
    auto* reply = static_cast<Reply*>(target);
    const size_t bytes = size * count;
    const qsizetype room = UploadResult::MaxReplyBytes - reply->body.size();
    if (qsizetype(bytes) > room) {
        reply->body.append(data, room);
        reply->cut = true;
        return 0;
    }
    reply->body.append(data, qsizetype(bytes));
    return bytes;
}

// Collects the first failing option so that set-up reads as one list.
class EasyOptions
{
public:
    explicit EasyOptions(CURL* easy) : m_easy(easy) {}

    void setLong(CURLoption option, long value)
    {
        if (m_status == CURLE_OK)
            m_status = curl_easy_setopt(m_easy, option, value);
    }
    void setText(CURLoption option, const QByteArray& value)
    {
        if (m_status == CURLE_OK)
            m_status = curl_easy_setopt(m_easy, option, value.constData());
    }
    void setPointer(CURLoption option, void* value)
    {
        if (m_status == CURLE_OK)
            m_status = curl_easy_setopt(m_easy, option, value);
    }
    void setWriter(curl_write_callback writer, void* data)
    {
        if (m_status == CURLE_OK)
            m_status = curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, writer);
        setPointer(CURLOPT_WRITEDATA, data);
    }
    void setHeaderReader(curl_write_callback reader, void* data)
    {
        if (m_status == CURLE_OK)
            m_status = curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, reader);
        setPointer(CURLOPT_HEADERDATA, data);
    }
    CURLcode status() const { return m_status; }

private:
    CURL* m_easy;
    CURLcode m_status = CURLE_OK;
};

// A part with our own transfer encoding: curl's quoted-printable encoder
// cannot size its output, which would make the body chunked.
bool addPart(curl_mime* form, const char* name, const QByteArray& body, const char* type,
             const char* transferEncoding, const QByteArray& fileName = QByteArray())
{
    curl_mimepart* part = curl_mime_addpart(form);
    if (!part)
        return false;
    curl_slist* headers = curl_slist_append(
        nullptr, QByteArray("Content-Transfer-Encoding: ").append(transferEncoding));
    if (!headers)
        return false;
    return curl_mime_headers(part, headers, 1) == CURLE_OK &&
           curl_mime_name(part, name) == CURLE_OK &&
           curl_mime_data(part, body.constData(), size_t(body.size())) == CURLE_OK &&
           curl_mime_type(part, type) == CURLE_OK &&
           (fileName.isEmpty() || curl_mime_filename(part, fileName.constData()) == CURLE_OK);
}

bool addTextPart(curl_mime* form, const char* name, const QString& text)
{
    return addPart(form, name, quotedPrintable(text.toUtf8()), "text/plain", "quoted-printable");
}

} // namespace

struct KeyUploader::Transfer
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_mime* form = nullptr;
    curl_slist* headers = nullptr;
    Reply reply;
    bool viaProxy = false;
    bool proxyLogin = false;
    char errorText[CURL_ERROR_SIZE] = {};
    QHash<qintptr, SocketWatch> sockets;
};

KeyUploader::KeyUploader(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    qRegisterMetaType<UploadResult>();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
}

KeyUploader::~KeyUploader()
{
    cancel();
}

bool KeyUploader::isBusy() const
{
    return m_busy;
}

void KeyUploader::cancel()
{
    ++m_generation;
    m_busy = false;
    tearDown();
}

bool KeyUploader::send(const UploadRequest& request)
{
    if (m_busy)
        return false;
    m_busy = true;
    ++m_generation;
    const QString problem = start(request);
    if (!problem.isEmpty()) {
        UploadResult result;
        result.error = problem;
        result.failure = UploadResult::Failure::Other;
        finish(result);
    }
    return true;
}

QString KeyUploader::start(const UploadRequest& request)
{
    // The key file was written just before; read it whole so that a
    // missing file fails here and not halfway through the request.
    QString keyError;
    const std::optional<QByteArray> keyFile =
        RegularFile::read(request.keyFilePath, KeyringBackup::MaxKeyringBytes, &keyError);
    if (!keyFile)
        return QStringLiteral("key file: ") + keyError;
    const QByteArray& keyBytes = *keyFile;

    initCurlOnce();
    m_transfer = std::make_unique<Transfer>();
    Transfer& t = *m_transfer;
    t.multi = curl_multi_init();
    t.easy = curl_easy_init();
    if (!t.multi || !t.easy)
        return QStringLiteral("curl: no handle");

    t.form = curl_mime_init(t.easy);
    const bool formBuilt = t.form && addTextPart(t.form, "AuthKey", authKey(request.now)) &&
                           addTextPart(t.form, "Firma", firma(request.arz, request.version)) &&
                           addTextPart(t.form, "UserId", trimmedUserId(request.userId)) &&
                           addPart(t.form, "KeyFile", keyBytes, "application/octet-stream",
                                   "binary", QFileInfo(request.keyFilePath).fileName().toUtf8());
    if (!formBuilt)
        return QStringLiteral("curl: form not built");

    // "Expect:" keeps curl from waiting for a 100 Continue on larger files.
    for (const char* header : {"Accept: text/html,*/*", "Expect:"}) {
        curl_slist* grown = curl_slist_append(t.headers, header);
        if (!grown)
            return QStringLiteral("curl: out of memory");
        t.headers = grown;
    }

    EasyOptions options(t.easy);
    options.setText(CURLOPT_URL, uploadEndpoint(request.uploadUrl).toUtf8());
#if LIBCURL_VERSION_NUM >= 0x075500
    options.setText(CURLOPT_PROTOCOLS_STR, "http,https");
#else
    options.setLong(CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
    options.setLong(CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    options.setLong(CURLOPT_FOLLOWLOCATION, 0L);
    options.setLong(CURLOPT_NOSIGNAL, 1L);
    options.setText(CURLOPT_USERAGENT, UserAgent);
    options.setPointer(CURLOPT_HTTPHEADER, t.headers);
    options.setPointer(CURLOPT_MIMEPOST, t.form);
    options.setWriter(appendReply, &t.reply);
    options.setHeaderReader(readHeader, &t.reply);
    options.setPointer(CURLOPT_ERRORBUFFER, t.errorText);

    // One bound for every route: a stalled proxy and a stalled office
    // server hold the user equally long. Slow links still get through, as
    // only a transfer below 1 byte/s over the whole period is given up
    // (curl averages over its last few seconds, so the end comes a little
    // after the period).
    options.setLong(CURLOPT_CONNECTTIMEOUT, long(request.connectTimeoutSeconds));
    options.setLong(CURLOPT_LOW_SPEED_LIMIT, 1L);
    options.setLong(CURLOPT_LOW_SPEED_TIME, long(request.stallSeconds));
    options.setLong(CURLOPT_TIMEOUT, long(request.totalSeconds));

    options.setLong(CURLOPT_SSL_VERIFYPEER, 1L);
    options.setLong(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caBundle.isEmpty())
        options.setText(CURLOPT_CAINFO, QFile::encodeName(request.caBundle));

    // Always set, so that $http_proxy never decides the route and switching
    // the proxy off holds for the very next send.
    const ProxySettings& proxy = request.proxy;
    t.viaProxy = proxy.use && !proxy.host.isEmpty();
    if (t.viaProxy) {
        options.setText(CURLOPT_PROXY, proxy.host.toUtf8());
        options.setLong(CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
        if (proxy.port > 0)
            options.setLong(CURLOPT_PROXYPORT, long(proxy.port));
        t.proxyLogin = !proxy.user.isEmpty() || !proxy.password.isEmpty();
        if (t.proxyLogin) {
            // Basic alone: the credentials go with the first request
            // instead of waiting for the proxy's challenge.
            options.setLong(CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            // The bytes the office's Windows clients send for the same text,
            // for both halves: a proxy decodes "user:password" as one.
            options.setText(CURLOPT_PROXYUSERNAME, Windows1252::encode(proxy.user));
            options.setText(CURLOPT_PROXYPASSWORD, Windows1252::encode(proxy.password));
        }
    } else {
        options.setText(CURLOPT_PROXY, "");
    }
    if (options.status() != CURLE_OK)
        return QStringLiteral("curl: ") + QString::fromUtf8(curl_easy_strerror(options.status()));

    curl_socket_callback onSocket = [](CURL*, curl_socket_t socket, int what, void* uploader,
                                       void*) -> int {
        static_cast<KeyUploader*>(uploader)->watchSocket(socket, what);
        return 0;
    };
    curl_multi_timer_callback onTimer = [](CURLM*, long milliseconds, void* uploader) -> int {
        static_cast<KeyUploader*>(uploader)->armTimer(milliseconds);
        return 0;
    };
    const bool multiReady =
        curl_multi_setopt(t.multi, CURLMOPT_SOCKETFUNCTION, onSocket) == CURLM_OK &&
        curl_multi_setopt(t.multi, CURLMOPT_SOCKETDATA, this) == CURLM_OK &&
        curl_multi_setopt(t.multi, CURLMOPT_TIMERFUNCTION, onTimer) == CURLM_OK &&
        curl_multi_setopt(t.multi, CURLMOPT_TIMERDATA, this) == CURLM_OK &&
        curl_multi_add_handle(t.multi, t.easy) == CURLM_OK;
    if (!multiReady)
        return QStringLiteral("curl: transfer not started");
    return QString();
}

void KeyUploader::armTimer(long milliseconds)
{
    if (milliseconds < 0)
        m_timer->stop();
    else
        m_timer->start(int(qMin(milliseconds, long(INT_MAX))));
}

void KeyUploader::watchSocket(qintptr socket, int what)
{
    if (!m_transfer)
        return;
    auto& sockets = m_transfer->sockets;
    if (what == CURL_POLL_REMOVE) {
        const auto found = sockets.constFind(socket);
        if (found != sockets.constEnd()) {
            retire(found->read);
            retire(found->write);
            sockets.erase(found);
        }
        return;
    }
    SocketWatch& watch = sockets[socket];
    if (!watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this,
                [this, socket] { drive(socket, CURL_CSELECT_IN); });
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this,
                [this, socket] { drive(socket, CURL_CSELECT_OUT); });
    }
    watch.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void KeyUploader::drive(qintptr socket, int events)
{
    if (!m_transfer)
        return;
    int running = 0;
    curl_multi_socket_action(m_transfer->multi, curl_socket_t(socket), events, &running);
    collectFinished();
}

void KeyUploader::collectFinished()
{
    if (!m_transfer)
        return;
    Transfer& t = *m_transfer;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(t.multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        UploadResult result;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &result.httpStatus);
        const CURLcode code = message->data.result;
        result.bodyCut = t.reply.cut;
        // A reply cut at our bound ended the transfer on purpose; its status
        // had arrived in full before the body began.
        long connectStatus = 0;
        curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        // A proxy refuses its login with 407; tinyproxy and others with 401
        // and a challenge of their own. The office's server asks for no
        // login of its own: behind a proxy with a login, 401 is the proxy's.
        const bool loginRefused =
            t.viaProxy && (connectStatus == 407 || result.httpStatus == 407 ||
                           (result.httpStatus == 401 && (t.proxyLogin || t.reply.proxyChallenge)));
        result.statusText = t.reply.statusText;
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.reply.cut)) {
            result.error = QString::fromUtf8(curl_easy_strerror(code));
            if (t.errorText[0])
                result.error += QStringLiteral(": ") + QString::fromUtf8(t.errorText);
            result.failure = loginRefused ? UploadResult::Failure::ProxyRefusedLogin
                                          : transferFailure(code, t.viaProxy);
        } else if (result.httpStatus < 200 || result.httpStatus > 299) {
            result.error = QStringLiteral("server answered %1 %2")
                               .arg(QString::number(result.httpStatus),
                                    QString::fromLatin1(result.statusText));
            result.failure = loginRefused ? UploadResult::Failure::ProxyRefusedLogin
                                          : UploadResult::Failure::ServerAnswered;
        } else {
            result.ok = true;
        }
        result.body = t.reply.body;
        const char* contentType = nullptr;
        if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
            contentType)
            result.contentType = contentType;
        finish(std::move(result));
        return;
    }
}

void KeyUploader::finish(UploadResult result)
{
    tearDown();
    // Delivered from the event loop, so that a receiver may start the next
    // send or drop this object without running into our stack.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, result = std::move(result)] {
        if (generation != m_generation || !m_busy)
            return;
        m_busy = false;
        Q_EMIT finished(result);
    });
}

void KeyUploader::tearDown()
{
    if (!m_transfer)
        return;
    Transfer& t = *m_transfer;
    // The clean-up calls may still report sockets and timers; the transfer
    // stays in place until they are done.
    if (t.multi && t.easy)
        curl_multi_remove_handle(t.multi, t.easy);
    if (t.easy)
        curl_easy_cleanup(t.easy);
    if (t.multi)
        curl_multi_cleanup(t.multi);
    curl_mime_free(t.form);
    curl_slist_free_all(t.headers);
    for (const SocketWatch& watch : std::as_const(t.sockets)) {
        retire(watch.read);
        retire(watch.write);
    }
    m_transfer.reset();
    m_timer->stop();
}
