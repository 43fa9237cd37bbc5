// libical's functions the local calendars call, over the library opened on the first calendar file.
#include "MurvaneLibraries/Libraries.h"

#include <libical/ical.h>

// Defines libical's C functions under their own names and passes each call on to the shared
// library named here. Callers use the types and prototypes of the normal libical header and need
// not know that the library is loaded lazily. A call enters the function of that name below, which
// goes through the `ical` library object and hands over the same arguments. All the functions
// share that one object, so they use the same copy of libical, and pointers returned by one can be
// given to another. The number in the file name matters, because the structs in the header must
// match the library that is loaded.
MURVANE_LAZY_LIBRARY(ical, "libical", "libical.so.3")

#define MURVANE_ICAL(result, name, parameters, arguments)                                                      \
    MURVANE_LAZY_FUNCTION(murvane::libraries::ical, result, name, parameters, arguments)

extern "C" {
// C linkage keeps the names unmangled, so calls compiled against the libical header bind to these
// definitions. An entry gives the return type, the name, the parameters as the header declares
// them, and then the parameter names to pass on, in the same order; a function without parameters
// takes (void) and (). The inner parentheses keep a list such as (component, kind) together as one
// macro argument. Structs such as icaltimetype are passed and returned by value, so a signature
// that differs from the library's would corrupt the call. A newly used libical function needs an
// entry here too.
MURVANE_ICAL(void, icalcomponent_free, (icalcomponent * component), (component))
MURVANE_ICAL(const char *, icalcomponent_get_description, (icalcomponent * component), (component))
MURVANE_ICAL(struct icaltimetype, icalcomponent_get_dtend, (icalcomponent * component), (component))
MURVANE_ICAL(struct icaltimetype, icalcomponent_get_dtstart, (icalcomponent * component), (component))
MURVANE_ICAL(icalcomponent *, icalcomponent_get_first_component, (icalcomponent * component, icalcomponent_kind kind),
             (component, kind))
MURVANE_ICAL(icalproperty *, icalcomponent_get_first_property, (icalcomponent * component, icalproperty_kind kind),
             (component, kind))
MURVANE_ICAL(const char *, icalcomponent_get_location, (icalcomponent * component), (component))
MURVANE_ICAL(icalcomponent *, icalcomponent_get_next_component, (icalcomponent * component, icalcomponent_kind kind),
             (component, kind))
MURVANE_ICAL(icalproperty *, icalcomponent_get_next_property, (icalcomponent * component, icalproperty_kind kind),
             (component, kind))
MURVANE_ICAL(struct icaltimetype, icalcomponent_get_recurrenceid, (icalcomponent * component), (component))
MURVANE_ICAL(enum icalproperty_status, icalcomponent_get_status, (icalcomponent * component), (component))
MURVANE_ICAL(const char *, icalcomponent_get_summary, (icalcomponent * component), (component))
MURVANE_ICAL(icaltimezone *, icalcomponent_get_timezone, (icalcomponent * component, const char *tzid), (component, tzid))
MURVANE_ICAL(const char *, icalcomponent_get_uid, (icalcomponent * component), (component))
MURVANE_ICAL(icalcomponent_kind, icalcomponent_isa, (const icalcomponent *component), (component))
MURVANE_ICAL(const char *, icalparameter_get_cn, (const icalparameter *parameter), (parameter))
MURVANE_ICAL(icalparameter_partstat, icalparameter_get_partstat, (const icalparameter *parameter), (parameter))
MURVANE_ICAL(const char *, icalparameter_get_tzid, (const icalparameter *parameter), (parameter))
MURVANE_ICAL(icalcomponent *, icalparser_parse_string, (const char *text), (text))
MURVANE_ICAL(const char *, icalproperty_get_attendee, (const icalproperty *property), (property))
MURVANE_ICAL(icalparameter *, icalproperty_get_first_parameter, (icalproperty * property, icalparameter_kind kind),
             (property, kind))
MURVANE_ICAL(struct icalgeotype, icalproperty_get_geo, (const icalproperty *property), (property))
MURVANE_ICAL(const char *, icalproperty_get_organizer, (const icalproperty *property), (property))
MURVANE_ICAL(struct icaltimetype, icalproperty_get_recurrenceid, (const icalproperty *property), (property))
MURVANE_ICAL(struct icaltimetype, icalproperty_get_exdate, (const icalproperty *property), (property))
MURVANE_ICAL(struct icalrecurrencetype, icalproperty_get_exrule, (const icalproperty *property), (property))
MURVANE_ICAL(struct icaldatetimeperiodtype, icalproperty_get_rdate, (const icalproperty *property), (property))
MURVANE_ICAL(struct icalrecurrencetype, icalproperty_get_rrule, (const icalproperty *property), (property))
MURVANE_ICAL(const char *, icalproperty_get_url, (const icalproperty *property), (property))
MURVANE_ICAL(void, icalrecur_iterator_free, (icalrecur_iterator * iterator), (iterator))
MURVANE_ICAL(icalrecur_iterator *, icalrecur_iterator_new, (struct icalrecurrencetype rule, struct icaltimetype dtstart),
             (rule, dtstart))
MURVANE_ICAL(struct icaltimetype, icalrecur_iterator_next, (icalrecur_iterator * iterator), (iterator))
MURVANE_ICAL(int, icalrecur_iterator_set_start, (icalrecur_iterator * iterator, struct icaltimetype start),
             (iterator, start))
MURVANE_ICAL(time_t, icaltime_as_timet_with_zone, (const struct icaltimetype time, const icaltimezone *zone), (time, zone))
MURVANE_ICAL(struct icaltimetype, icaltime_from_timet_with_zone, (const time_t time, const int isDate, const icaltimezone *zone),
             (time, isDate, zone))
MURVANE_ICAL(const icaltimezone *, icaltime_get_timezone, (const struct icaltimetype time), (time))
MURVANE_ICAL(int, icaltime_is_null_time, (const struct icaltimetype time), (time))
MURVANE_ICAL(struct icaltimetype, icaltime_set_timezone, (struct icaltimetype * time, const icaltimezone *zone), (time, zone))
MURVANE_ICAL(icaltimezone *, icaltimezone_get_builtin_timezone, (const char *location), (location))
MURVANE_ICAL(const char *, icaltimezone_get_location, (icaltimezone * zone), (zone))
MURVANE_ICAL(const char *, icaltimezone_get_tzid, (icaltimezone * zone), (zone))
MURVANE_ICAL(icaltimezone *, icaltimezone_get_utc_timezone, (void), ())
} // extern "C"
