#pragma once
// Feed values made safe before they go into a published page. Feeds arrive over plain HTTP, so a
// value may carry script; item descriptions also carry harmless markup (<b>, <br>) that users'
// templates rely on. Only script-capable content is taken out, and a value that holds none comes
// back unchanged, byte for byte.
#include <QString>
#include <QStringView>

// Markup text (titles, names, descriptions), judged by its tags as a browser's tokenizer reads them,
// both in HTML and inside SVG or MathML. Removes script, style, iframe, object, embed, form,
// noscript, meta, base, link, frame and frameset elements with their content, event-handler
// attributes (on...) and javascript:, vbscript: and data: addresses in address attributes (every
// entry of a list such as values or srcset), on every start tag wherever it stands. The result is
// self-contained: read from the text state it ends there, with nothing left open and nothing closed that it
// did not open; a tag, comment or element left open at the end is written as text, and a value that still
// does not hold to this has its <, >, " and ' written as character references. Quotes that would break out of
// a quoted attribute into script are written as character references as well.
QString SanitizeHtmlText(const QString& Text);

// An address written into a quoted attribute (links, pictures, reviews). ", ', < and > are
// percent-encoded, so the address cannot leave its attribute; a javascript:, vbscript: or data:
// address, in any letter case, with character references or control characters, becomes empty.
QString SanitizeHtmlAddress(const QString& Address);

// A value written so that it reads as plain text wherever it stands: every ASCII character other
// than a letter or digit becomes a numeric character reference.
QString EscapeHtmlValue(const QString& Value);

// Whether a browser runs the attribute's value as script: an event handler, or an address with a
// script scheme (references in Value decoded as in a page).
bool IsScriptAttribute(QStringView Name, QStringView Value);

// A value written into script that a template holds in an attribute, where references are decoded
// before the script reads it: every ASCII character other than a letter or digit becomes a \uXXXX
// escape, so that the value stays inside the script's string and makes no code of its own. A
// number (digits, "." and "-" only) is kept as it is.
QString EscapeScriptValue(const QString& Value);

// True when Page holds more script-capable constructs (script-capable elements, meta refresh
// included; event attributes; script addresses) than Base, as the tokenizer reads it in HTML or in
// SVG and MathML content, or as a browser's parser builds it.
bool HoldsMoreScript(QStringView Page, QStringView Base);
