#include "functions.h"

#include <optional>
#include <string_view>
#include <vector>

#include "automation/convert.h"
#include "automation/error.h"
#include "reply_text.h"

namespace telvane::functions {

namespace {

bool IsTrailingWhiteSpace(char c) {
    return c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0' || c == '\t' || c == ' ';
}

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

}  // namespace

std::string TrimTrailingWhiteSpace(const std::string& text) {
    std::string copy = text;
    while (!copy.empty() && IsTrailingWhiteSpace(copy.back())) {
        copy.pop_back();
    }
    return copy;
}

automation::Date ParseUTCGText(const std::string& text, std::string& serr) {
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
