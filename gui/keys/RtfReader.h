#pragma once

class QByteArray;
class QTextDocument;

// Replaces the document's content with the given RTF text.
//
// Understands what a short help text uses: paragraphs and line breaks, tabs,
// bold, italic, underline, font sizes, colours from the colour table, fonts
// from the font table, paragraph alignment, indents, tab stops and spacing,
// Windows-1252 and Unicode characters and the usual typographic symbols.
// Everything else (tables of styles, pictures,
// document information, unknown words) is skipped. Damaged or hostile input
// gives whatever text could be read, never a failure.
//
// Data that does not begin with "{\rtf" goes in as plain UTF-8 text, the way
// a rich-text box shows a plain file; the function then returns false.
bool loadRtf(const QByteArray& rtf, QTextDocument& document);
