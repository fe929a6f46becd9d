#pragma once

// Where the tracking layer may send anything. The addresses are read from "TrackingEndpoints.plist" in the main
// bundle (share/quillspan); the shipped file names none, and with none nothing leaves the machine: no page event,
// no analytics event, no tracking-code lookup, and every help, install-feedback and home address is empty.
//
// Keys (each a text; missing or empty means not configured):
//   "MainlandWebsite"       the maker's site for edition 0: pages, tracking-code lookup and page events
//   "InternationalWebsite"  the maker's site for any other edition: pages and tracking-code lookup
//   "AnalyticsEndpoint"     where analytics events are posted
// An address counts only when it is absolute, without user name, password, query or fragment, and uses https (plain http only to
// this machine's loopback address); anything else is left out, so identifiers never travel in the clear.

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace quill {

struct TrackingEndpoints {
    QUrl mainlandWebsite;
    QUrl internationalWebsite;
    QUrl analytics;

    static constexpr const char* fileName = "TrackingEndpoints.plist";

    // The endpoints of the main bundle's file, read once.
    static const TrackingEndpoints& main();
    static TrackingEndpoints fromFile(const QString& path);
    static TrackingEndpoints fromDictionary(const QVariantMap& dictionary);
    // The address when it is one the tracking layer may use, else an empty address.
    static QUrl acceptedAddress(const QString& text);

    // The site the build's edition switch selects for pages and the lookup.
    QUrl editionWebsite() const;
    // `site` with `path` (beginning with "/") in place of its own path; empty for an empty site.
    static QUrl pageOnSite(const QUrl& site, const QString& path);
};

} // namespace quill
