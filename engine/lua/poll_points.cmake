# The long loops of the held string and utf8 libraries with their poll points (see the
# poll points in engine/lua_user.h): copies of the stock files, made when the build is
# configured, with a few lines added. Each edit replaces a text that must occur exactly
# once in the stock file, so that a Lua whose text has moved stops the configuration
# instead of losing a poll point. The table library's loops poll in the held API.
#
# vt_polled_copy(<file> <result variable>) makes the copy in VT_POLLED_DIR; between
# vt_polled_begin and vt_polled_end, each vt_polled_edit(old new) is one edit.

set(VT_POLLED_DIR "${CMAKE_BINARY_DIR}/lua_polled")

macro(vt_polled_begin file)
  set(vt_polled_file "${file}")
  file(READ "${LUA_SRC}/${file}" vt_polled_text)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LUA_SRC}/${file}")
endmacro()

function(vt_polled_edit old new)
  string(FIND "${vt_polled_text}" "${old}" first)
  string(FIND "${vt_polled_text}" "${old}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${vt_polled_file}: a poll point's place is not found once in the stock text:\n${old}")
  endif()
  string(REPLACE "${old}" "${new}" vt_polled_text "${vt_polled_text}")
  set(vt_polled_text "${vt_polled_text}" PARENT_SCOPE)
endfunction()

macro(vt_polled_end out)
  file(WRITE "${VT_POLLED_DIR}/${vt_polled_file}.new" "${vt_polled_text}")
  file(COPY_FILE "${VT_POLLED_DIR}/${vt_polled_file}.new" "${VT_POLLED_DIR}/${vt_polled_file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${VT_POLLED_DIR}/${vt_polled_file}.new")
  set(${out} "${VT_POLLED_DIR}/${vt_polled_file}")
endmacro()

# ---- lstrlib.c ----------------------------------------------------------------------------
vt_polled_begin(lstrlib.c)
# string.reverse, lower, upper: every 1024 bytes.
vt_polled_edit("  for (i = 0; i < l; i++)\n    p[i] = s[l - i - 1];\n"
               "  for (i = 0; i < l; i++) {\n    VT_POLL_EVERY(L, i);\n    p[i] = s[l - i - 1];\n  }\n")
vt_polled_edit("  for (i=0; i<l; i++)\n    p[i] = tolower(uchar(s[i]));\n"
               "  for (i=0; i<l; i++) {\n    VT_POLL_EVERY(L, i);\n    p[i] = tolower(uchar(s[i]));\n  }\n")
vt_polled_edit("  for (i=0; i<l; i++)\n    p[i] = toupper(uchar(s[i]));\n"
               "  for (i=0; i<l; i++) {\n    VT_POLL_EVERY(L, i);\n    p[i] = toupper(uchar(s[i]));\n  }\n")
# string.rep: each copy.
vt_polled_edit("    while (n-- > 1) {  /* first n-1 copies (followed by separator) */\n"
               "    while (n-- > 1) {  /* first n-1 copies (followed by separator) */\n      VT_POLL(L, VT_COST_BYTES(l + lsep));\n")
# The pattern matcher: each step (a tail step too), each repetition that max_expand
# counts, each character of %b and of a bracket class (those that classend scans poll;
# matchbracketclass, which has no state, spends and its caller's next step acts), and
# each back reference by its length.
vt_polled_edit("      do {  /* look for a ']' */\n"
               "      do {  /* look for a ']' */\n        VT_POLL(ms->L, 1);\n")
vt_polled_edit("  while (++p < ec) {\n" "  while (++p < ec) {\n    VT_SPEND(1);\n")
vt_polled_edit("    while (++s < ms->src_end) {\n" "    while (++s < ms->src_end) {\n      VT_POLL(ms->L, 1);\n")
vt_polled_edit("  while (singlematch(ms, s + i, p, ep))\n" "  while (VT_POLL(ms->L, 1), singlematch(ms, s + i, p, ep))\n")
vt_polled_edit("  len = ms->capture[l].len;\n" "  len = ms->capture[l].len;\n  VT_POLL(ms->L, VT_COST_BYTES(len));\n")
vt_polled_edit("  init: /* using goto's to optimize tail recursion */\n"
               "  init: /* using goto's to optimize tail recursion */\n  VT_POLL(ms->L, 1);\n")
# The plain search: each candidate, by the length compared (the state is passed in).
vt_polled_edit("static const char *lmemfind (const char *s1, size_t l1,"
               "static const char *lmemfind (lua_State *L, const char *s1, size_t l1,")
vt_polled_edit("      init++;   /* 1st char is already checked */\n"
               "      init++;   /* 1st char is already checked */\n      VT_POLL(L, VT_COST_BYTES(l2));\n")
vt_polled_edit("lmemfind(s + init - 1," "lmemfind(L, s + init - 1,")
# The buffer loops: gsub's replacement string, %q, the format string, the options of
# pack, packsize and unpack, and the padding of a fixed-size string.
vt_polled_edit("  for (i = 0; i < l; i++) {\n    if (news[i] != L_ESC)\n"
               "  for (i = 0; i < l; i++) {\n    VT_POLL(L, 1);\n    if (news[i] != L_ESC)\n")
vt_polled_edit("  while (len--) {\n" "  while (len--) {\n    VT_POLL(b->L, 1);\n")
vt_polled_edit("  while (strfrmt < strfrmt_end) {\n" "  while (strfrmt < strfrmt_end) {\n    VT_POLL(L, 1);\n")
vt_polled_edit("                           const char **fmt, int *psize, int *ntoalign) {\n"
               "                           const char **fmt, int *psize, int *ntoalign) {\n  VT_POLL(h->L, 1);\n")
vt_polled_edit("        while (len++ < (size_t)size)  /* pad extra space */\n"
               "        while (VT_POLL(L, 1), len++ < (size_t)size)  /* pad extra space */\n")
vt_polled_end(VT_POLLED_STRLIB)

# ---- lutf8lib.c ---------------------------------------------------------------------------
vt_polled_begin(lutf8lib.c)
# utf8.len: each character; utf8.offset and utf8.codes: each continuation byte they skip.
vt_polled_edit("#define iscont(p)\t((*(p) & 0xC0) == 0x80)" "#define iscont(p)\t(VT_POLL(L, 1), (*(p) & 0xC0) == 0x80)")
vt_polled_edit("  while (posi <= posj) {\n" "  while (posi <= posj) {\n    VT_POLL(L, 1);\n")
vt_polled_end(VT_POLLED_UTF8LIB)
