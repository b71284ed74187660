// The seven fonts the module carries, linked in as read-only data. The assembler finds the files
// through the include path that src/text/CMakeLists.txt gives this source (the project's fonts/).

#define EMBED_FONT(symbol, file)            \
  .section .rodata.symbol, "a", @progbits;  \
  .balign 16;                               \
  .globl symbol;                            \
  .hidden symbol;                           \
  .type symbol, @object;                    \
symbol:                                     \
  .incbin file;                             \
  .globl symbol##_end;                      \
  .hidden symbol##_end;                     \
symbol##_end:

EMBED_FONT(tarnwick_font_fira_math, "FiraMath-Regular.otf")
EMBED_FONT(tarnwick_font_stix_two_math, "STIXTwoMath-Regular.otf")
EMBED_FONT(tarnwick_font_dejavu_sans, "DejaVuSans.ttf")
EMBED_FONT(tarnwick_font_liberation_sans_regular, "LiberationSans-Regular.ttf")
EMBED_FONT(tarnwick_font_liberation_sans_bold, "LiberationSans-Bold.ttf")
EMBED_FONT(tarnwick_font_liberation_sans_italic, "LiberationSans-Italic.ttf")
EMBED_FONT(tarnwick_font_liberation_sans_bold_italic, "LiberationSans-BoldItalic.ttf")

.section .note.GNU-stack, "", @progbits
