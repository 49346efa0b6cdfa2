// The remembered choices' store.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace platform {

// One JSON object in $XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json. A missing, unreadable or
// malformed file reads as empty; every write replaces the file atomically.
class UserDefaults
{
public:
    static UserDefaults& standard();
    // A store on a file of one's own, for tests.
    explicit UserDefaults(QString filePath);

    // 0 when the key is absent or holds no integer.
    std::int64_t integerForKey(const QString& key) const;
    void setInteger(std::int64_t value, const QString& key);
    // Absent when the key is missing or holds no string.
    std::optional<QString> valueForKey(const QString& key) const;
    void setValue(const QString& value, const QString& key);
    // Absent when the key is missing or holds no list; entries that are not strings are skipped.
    std::optional<QStringList> stringArrayForKey(const QString& key) const;
    void setStringArray(const QStringList& value, const QString& key);

    // Holds back the writes of the setters while it lives, and writes the file once at its end.
    class Batch
    {
    public:
        explicit Batch(UserDefaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UserDefaults& m_defaults;
    };

    QString filePath() const { return m_filePath; }
    // Drops what was read, so the next read sees the file as it is now.
    void reload();

private:
    void ensureLoaded() const;
    // Writes the file unless a batch holds the writes back. On any failure the old file stays
    // as it was and the log says why.
    bool write();
    void store(const QString& key, const QVariant& value);

    QString m_filePath;
    int m_batchDepth = 0;
    bool m_writePending = false;
    mutable bool m_loaded = false;
    mutable QVariantMap m_values;
};

} // namespace platform
