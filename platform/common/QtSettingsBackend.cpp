#include "platform/common/QtSettingsBackend.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "data/ShiftJis.h"
#include "common/Trace.h"

namespace varnel {
namespace {

QString fromSjis(const std::string& sjis)
{
    std::string utf8 = sjisToUtf8(sjis);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A stored value as text: a hand-edited value with an unquoted comma comes back as a
// list, joined here again.
QString storedText(const QSettings& settings, const QString& key)
{
    const QVariant stored = settings.value(key);
    return stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QLatin1Char(','))
                                                     : stored.toString();
}

}  // namespace

QtSettingsBackend::QtSettingsBackend(std::string root) : root_(std::move(root)) {}

std::string QtSettingsBackend::filePath(const std::string& keyPath) const
{
    QString path = fromSjis(keyPath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        parts.append(part);
    }
    if (parts.isEmpty())
        parts.append(QStringLiteral("unnamed"));
    parts.last() += QStringLiteral(".ini");
    QString full = QString::fromUtf8(root_.data(), static_cast<qsizetype>(root_.size()));
    for (const QString& part : parts)
        full += QLatin1Char('/') + part;
    return full.toUtf8().toStdString();
}

std::optional<std::string> QtSettingsBackend::value(const std::string& keyPath, const std::string& section,
                                                    const std::string& name)
{
    const QString path = QString::fromUtf8(filePath(keyPath).c_str());
    // QSettings itself would not write a file it only read, but checking first keeps a
    // read from touching the disk at all.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(fromSjis(section));
    const QString key = fromSjis(name);
    if (!settings.contains(key))
        return std::nullopt;
    QByteArray utf8 = storedText(settings, key).toUtf8();
    return utf8ToSjis(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void QtSettingsBackend::setValue(const std::string& keyPath, const std::string& section, const std::string& name,
                                 const std::string& value)
{
    setValues(keyPath, section, {{name, value}});
}

void QtSettingsBackend::setValues(const std::string& keyPath, const std::string& section,
                                  const std::vector<std::pair<std::string, std::string>>& values)
{
    const std::string file = filePath(keyPath);
    const QString path = QString::fromUtf8(file.c_str());
    const bool folderOk = QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(fromSjis(section));
    // Every write replaces the file and waits for the disk, some milliseconds each:
    // the game writes the same values again and again (at start-up, at every sync of
    // its global data), and most of them have not changed.
    std::vector<const std::string*> lost;
    bool changed = false;
    for (const auto& [name, text] : values) {
        const QString key = fromSjis(name);
        const QString wanted = fromSjis(text);
        if (settings.contains(key) && storedText(settings, key) == wanted)
            continue;
        settings.setValue(key, wanted);
        lost.push_back(&name);
        changed = true;
    }
    settings.endGroup();
    if (!changed)
        return;
    settings.sync();
    if (folderOk && settings.status() == QSettings::NoError)
        return;
    // A read-only or full settings folder loses the player's change: say so once on
    // stderr (a failing disk would otherwise repeat it at every change), and name
    // every lost value in the trace.
    if (!writeFailureReported_) {
        writeFailureReported_ = true;
        std::fprintf(stderr, "varnel: cannot save settings to %s\n", file.c_str());
    }
    for (const std::string* name : lost)
        traceLog("settings: cannot save " + sjisToUtf8(*name) + " to " + file);
}

std::string QtSettingsBackend::defaultRoot()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config";
}

}  // namespace varnel
