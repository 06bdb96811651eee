#include "functions.h"

#include <optional>
#include <string_view>
#include <vector>

#include "automation/convert.h"
#include "automation/error.h"
#include "reply_text.h"

namespace telvane::functions {

namespace {

using text::Field;
using text::Split;

std::optional<int16_t> TryWholeNumber(std::string_view text) {
    try {
        return automation::TextToInt16(text);
    } catch (const automation::Error&) {
        return std::nullopt;
    }
}

// The day of month: the field itself, else the field without one leading character (such
// as the quote around a reply value), else 0.
int16_t DayField(const std::vector<std::string_view>& fields) {
    if (fields.empty()) {
        return 0;
    }
    if (auto day = TryWholeNumber(fields[0])) {
        return *day;
    }
    if (!fields[0].empty()) {
        if (auto day = TryWholeNumber(fields[0].substr(1))) {
            return *day;
        }
    }
    return 0;
}

bool FitsInt16(int32_t value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int Digits2(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

}  // namespace

// "D MMM YYYY HH:MM:SS.ss" (two decimals or more) read directly; the general reading of
// ParseUTCGText takes everything else (with its carries and its errors). The seconds are
// those the general reading takes: the first two decimals, the whole rounded half to even.
std::optional<automation::Date> TryPlainUTCGText(std::string_view text) {
    static constexpr std::string_view kMonths = "janfebmaraprmayjunjulaugsepoctnovdec";
    std::size_t i = 0;
    int day = 0;
    while (i < text.size() && i < 2 && IsDigit(text[i])) day = day * 10 + (text[i++] - '0');
    // " Mmm YYYY HH:MM:SS.dd" follows the day.
    if (i == 0 || text.size() < i + 21) return std::nullopt;
    const char* p = text.data() + i;
    if (p[0] != ' ' || p[4] != ' ' || p[9] != ' ' || p[12] != ':' || p[15] != ':' || p[18] != '.') {
        return std::nullopt;
    }
    char month_name[3];
    for (int k = 0; k < 3; ++k) {
        const char c = p[1 + k];
        month_name[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::size_t at = kMonths.find(std::string_view(month_name, 3));
    if (at == std::string_view::npos || at % 3 != 0) return std::nullopt;
    for (const int k : {5, 6, 7, 8, 10, 11, 13, 14, 16, 17, 19, 20}) {
        if (!IsDigit(p[k])) return std::nullopt;
    }
    for (std::size_t k = i + 21; k < text.size(); ++k) {
        if (!IsDigit(text[k])) return std::nullopt;
    }
    const int year = Digits2(p + 5) * 100 + Digits2(p + 7);
    const int hour = Digits2(p + 10), minute = Digits2(p + 13);
    int second = Digits2(p + 16);
    const int hundredths = Digits2(p + 19);
    if (hundredths > 50 || (hundredths == 50 && second % 2 == 1)) ++second;
    if (year < 100 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    try {
        return automation::MakeDate(year, static_cast<int>(at / 3) + 1, day, hour, minute, second);
    } catch (const automation::Error&) {
        return std::nullopt;  // no such day: the general reading says so
    }
}

std::string TrimTrailingWhiteSpace(const std::string& text) {
    return std::string(text::TrimTrailingWhite(text));
}

automation::Date ParseUTCGText(const std::string& text, std::string& serr) {
    if (const std::optional<automation::Date> plain = TryPlainUTCGText(text)) return *plain;
    const std::vector<std::string_view> fields = Split(text, ' ');
    const int16_t day = DayField(fields);
    try {
        const std::string_view month = Field(fields, 1);
        const int16_t year = automation::TextToInt16(Field(fields, 2));
        const std::vector<std::string_view> time = Split(Field(fields, 3), ':');
        int16_t hour = automation::TextToInt16(Field(time, 0));
        int16_t minute = automation::TextToInt16(Field(time, 1));
        double seconds = automation::TextToDouble(Field(time, 2).substr(0, 5));
        // Whole days carried out of the time of day, added once the day itself is a date.
        int16_t extra_days = 0;
        CarryTimeFields(extra_days, hour, minute, seconds);
        const std::string date_text =
            std::string(month) + "/" + automation::NumberText(day) + "/" +
            automation::NumberText(year) + " " + automation::NumberText(hour) + ":" +
            automation::NumberText(minute) + ":" + automation::NumberText(seconds);
        automation::Date date = automation::TextToDate(date_text);
        if (extra_days != 0) {
            const automation::DateParts parts = automation::SplitDate(date);
            const double midnight =
                automation::MakeDate(parts.year, parts.month, parts.day).serial + extra_days;
            const double time_of_day =
                automation::MakeDate(1899, 12, 30, parts.hour, parts.minute, parts.second).serial;
            // Before the zero date the time of day still counts forward from midnight.
            date.serial = midnight >= 0 ? midnight + time_of_day : midnight - time_of_day;
            // A carried day beyond the date range (past 31 Dec 9999) fails as its text would.
            const automation::DateParts carried = automation::SplitDate(date);
            automation::MakeDate(carried.year, carried.month, carried.day, carried.hour,
                                 carried.minute, carried.second);
        }
        return date;
    } catch (...) {
        serr = automation::DescribeCurrentException();
        return automation::Date{};
    }
}

std::string FormatUTCGText(automation::Date date) {
    return automation::FormatDate(date, "D MMM YYYY HH:NN:SS.00");
}

void CarryTimeFields(int16_t& days, int16_t& hours, int16_t& minutes, double& seconds) {
    int32_t whole_seconds = 0;
    try {
        whole_seconds = automation::ToInt16(seconds);
    } catch (const automation::Error&) {
        return;  // seconds beyond a 16-bit integer: nothing is carried or written
    }
    int32_t whole_hours = hours;
    int32_t whole_minutes = minutes;
    int32_t whole_days = days;
    if (whole_seconds >= 3600) {
        whole_hours += whole_seconds / 3600;
        whole_seconds %= 3600;
    }
    if (whole_seconds >= 60) {
        whole_minutes += whole_seconds / 60;
        whole_seconds %= 60;
    }
    if (whole_minutes >= 60) {
        whole_hours += whole_minutes / 60;
        whole_minutes %= 60;
    }
    if (whole_hours >= 24) {
        whole_days += whole_hours / 24;
        whole_hours %= 24;
    }
    // Written back in order; a value that does not fit stops the write-back silently.
    if (!FitsInt16(whole_days)) return;
    days = static_cast<int16_t>(whole_days);
    if (!FitsInt16(whole_hours)) return;
    hours = static_cast<int16_t>(whole_hours);
    minutes = static_cast<int16_t>(whole_minutes);
    seconds = whole_seconds;
}

}  // namespace telvane::functions
