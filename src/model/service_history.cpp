/*
 * Turns an ended operation into one JSON line and appends it through the history store. start
 * decides once whether a store is used, and fetches its path and the computer name. setPort and
 * port share the current port under a lock. record stamps the entry with time, version, front end,
 * computer, port and unit, then builds the line with HistoryLine and UtcText. Only the first
 * failure is reported.
 */
#include "model/service_history.h"

#include <cstdio>

#include "model/json_text.h"
#include "version.h"

namespace orlant {

namespace {

std::string textOrNull(const std::optional<std::string>& text) {
    return text ? JsonText(*text) : std::string("null");
}

std::string factsJson(const std::optional<FileFacts>& facts) {
    if (!facts) return "null";
    return "{\"name\": " + JsonText(facts->name) + ", \"size\": " + std::to_string(facts->size) +
           ", \"sha256\": " + JsonText(facts->sha256) + "}";
}

// The days since 1970-01-01 as a civil date (the proleptic Gregorian
// calendar): the 400-year cycles of 146 097 days, from 0000-03-01.
void civilDate(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Counts from 0000-03-01, 719468 days before 1970-01-01, so the leap day ends each year. Day 0
    // gives era 4, day of era 135080, year of era 369 and day of year 306, which works out to
    // 1970-01-01.
    days += 719468;
    // Rounds down for days before 0000-03-01 as well, so dayOfEra stays within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    // Months 10 and 11 counted from March are January and February, which belong to the next year;
    // that is why the year adds 1 for them.
    month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string UtcText(int64_t ms) {
    constexpr int64_t kDayMs = 86400000;
    int64_t days = ms / kDayMs;
    int64_t rest = ms % kDayMs;
    // Division truncates toward zero, so before 1970 the remainder is moved up a day: -1 ms gives
    // 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        rest += kDayMs;
        days -= 1;
    }
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilDate(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<long long>(year), month, day, static_cast<int>(rest / 3600000),
                  static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60),
                  static_cast<int>(rest % 1000));
    return text;
}

std::string HistoryLine(const HistoryStamp& stamp, const HistoryEntry& entry) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", entry.seconds);
    const std::optional<PortFacts>& port = stamp.port;
    std::string line = "{\"time\": " + JsonText(UtcText(stamp.utcMs)) +
                       ", \"version\": " + JsonText(stamp.version) +
                       ", \"frontEnd\": " + JsonText(stamp.frontEnd) +
                       ", \"computer\": " + JsonText(stamp.computer);
    // With no port, com, device and adapterSerial are each written as null.
    line += ", \"com\": " + (port ? std::to_string(port->com) : std::string("null"));
    line += ", \"device\": " + (port ? JsonText(port->device) : std::string("null"));
    line += ", \"adapterSerial\": " + (port ? textOrNull(port->adapterSerial) : std::string("null"));
    line += ", \"unit\": " + JsonText(stamp.unit) + ", \"command\": " + JsonText(entry.command) +
            ", \"image\": " + factsJson(entry.image) + ", \"file\": " + factsJson(entry.file) +
            ", \"bytes\": " + (entry.bytes ? std::to_string(*entry.bytes) : std::string("null")) +
            ", \"seconds\": " + seconds + ", \"resends\": " + std::to_string(entry.resends) +
            ", \"result\": " + JsonText(ResultWord(entry.result)) +
            ", \"message\": " + JsonText(entry.message) + "}";
    return line;
}

void ServiceHistory::start(HistoryStore* store, HistoryAuthor author, bool settingOn) {
    author_ = std::move(author);
    // The store is kept only when both the front end and the settings allow it; without one,
    // record returns at once and path stays empty.
    store_ = author_.enabled && settingOn ? store : nullptr;
    if (store_ == nullptr) return;
    // If the path is empty, its reason is kept, and record then uses that reason as its error
    // instead of writing.
    path_ = store_->path(pathError_);
    computer_ = store_->computerName();
}

void ServiceHistory::setPort(std::optional<PortFacts> port) {
    std::lock_guard<std::mutex> hold(portLock_);
    port_ = std::move(port);
}

std::optional<PortFacts> ServiceHistory::port() const {
    std::lock_guard<std::mutex> hold(portLock_);
    return port_;
}

void ServiceHistory::record(const HistoryEntry& entry) {
    if (store_ == nullptr) return;
    HistoryStamp stamp;
    stamp.utcMs = store_->utcNowMs();
    stamp.version = ORLANT_VERSION;
    stamp.frontEnd = author_.frontEnd;
    stamp.computer = computer_;
    // The entry's own port wins; otherwise the port open now is used, read under the lock because
    // record may run on a worker thread.
    stamp.port = entry.port ? entry.port : port();
    stamp.unit = author_.unit;
    const SysError error =
        path_.empty() ? pathError_ : store_->append(path_, HistoryLine(stamp, entry) + "\n");
    // exchange lets only the first failure, from any thread, reach the log and the front end;
    // later failures are dropped without a word.
    if (!error.isError() || told_.exchange(true)) return;
    const std::string text =
        path_.empty() ? std::string("The service history cannot be kept.")
                      : "The service history " + path_ + " cannot be written.";
    LogMessage(log_, error, "%s", text.c_str());
    if (author_.failed) author_.failed(error.text().empty() ? text : text + " " + error.text());
}

}  // namespace orlant
