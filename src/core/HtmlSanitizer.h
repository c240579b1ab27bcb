#pragma once
// Feed values made safe before they go into a published page. Feeds arrive over plain HTTP, so a
// value may carry script; item descriptions also carry harmless markup (<b>, <br>) that users'
// templates rely on. Only script-capable content is taken out, and a value that holds none comes
// back unchanged, byte for byte.
#include <QString>

// Markup text (titles, names, descriptions). Removes script, style, iframe, object, embed and form
// elements with their content, event-handler attributes (on...) and javascript:, vbscript: and
// data: addresses in address attributes; a tag left unfinished at the end (it would swallow the
// template's following markup) is written as text; quotes that would break out of a quoted
// attribute into script are written as character references. Parsed as a browser parses it.
QString SanitizeHtmlText(const QString& Text);

// An address written into a quoted attribute (links, pictures, reviews). ", ', < and > are
// percent-encoded, so the address cannot leave its attribute; a javascript:, vbscript: or data:
// address, in any letter case, with character references or control characters, becomes empty.
QString SanitizeHtmlAddress(const QString& Address);
