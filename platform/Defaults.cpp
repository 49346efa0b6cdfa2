#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace platform {

namespace {
QString standardFilePath()
{
    return toDisplay(files::Join(userConfigDirectory(), "save-as-orlix-pdf/defaults.json"));
}

// Caps what is read, so a runaway file cannot stall the start.
constexpr qint64 kMaxDefaultsFileSize = 4 * 1024 * 1024;
} // namespace

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFilePath());
    // The configuration folder is read from the environment each time, so a test that points
    // XDG_CONFIG_HOME elsewhere gets a store of its own.
    const QString path = standardFilePath();
    if (defaults.m_filePath != path) {
        defaults.m_filePath = path;
        defaults.reload();
    }
    return defaults;
}

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath)) {}

void UserDefaults::reload()
{
    m_loaded = false;
    m_values.clear();
}

void UserDefaults::ensureLoaded() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_values.clear();
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDefaultsFileSize)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject())
        m_values = doc.object().toVariantMap();
}

std::int64_t UserDefaults::integerForKey(const QString& key) const
{
    ensureLoaded();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return 0;
    // A value of another type reads as absent rather than being guessed at.
    bool ok = false;
    const QMetaType::Type type = static_cast<QMetaType::Type>(it->typeId());
    if (type == QMetaType::Double) {
        const double d = it->toDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15)
            return static_cast<std::int64_t>(d);
        return 0;
    }
    if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong) {
        const qlonglong v = it->toLongLong(&ok);
        return ok ? v : 0;
    }
    return 0;
}

void UserDefaults::setInteger(std::int64_t value, const QString& key)
{
    store(key, QVariant::fromValue<qlonglong>(value));
}

std::optional<QString> UserDefaults::valueForKey(const QString& key) const
{
    ensureLoaded();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

void UserDefaults::setValue(const QString& value, const QString& key)
{
    store(key, value);
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString& key) const
{
    ensureLoaded();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& entry : it->toList()) {
        if (entry.typeId() == QMetaType::QString)
            strings.append(entry.toString());
    }
    return strings;
}

void UserDefaults::setStringArray(const QStringList& value, const QString& key)
{
    store(key, QVariant(value).toList());
}

void UserDefaults::store(const QString& key, const QVariant& value)
{
    ensureLoaded();
    // Setting what is already there writes nothing: a start-up that only confirms the stored
    // choices must not rewrite the file, least of all on a full disk.
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && *it == value && it->typeId() == value.typeId())
        return;
    m_values.insert(key, value);
    write();
}

UserDefaults::Batch::Batch(UserDefaults& defaults) : m_defaults(defaults)
{
    ++m_defaults.m_batchDepth;
}

UserDefaults::Batch::~Batch()
{
    if (--m_defaults.m_batchDepth == 0 && m_defaults.m_writePending)
        m_defaults.write();
}

bool UserDefaults::write()
{
    if (m_batchDepth > 0) {
        m_writePending = true;
        return true;
    }
    m_writePending = false;
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // A failed or short write (a full disk) leaves the old file whole.
    const QByteArray data = QJsonDocument(QJsonObject::fromVariantMap(m_values)).toJson();
    if (const auto written = writeFileAtomically(fromDisplay(m_filePath), data.toStdString());
        !written) {
        qCWarning(lcLog).noquote() << QStringLiteral("cannot save the remembered choices: %1")
                                          .arg(loggedText(written.failure()));
        return false;
    }
    return true;
}

} // namespace platform
