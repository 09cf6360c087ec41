# Third-party libraries, built from the unpacked source packages in VT_DEPS.
set(LUA_SRC "${VT_DEPS}/lua-5.3.6/src")
set(SCI_ROOT "${VT_DEPS}/scite-5.3.3")
foreach(path "${LUA_SRC}/lapi.c" "${SCI_ROOT}/scintilla/src/Editor.cxx")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing: run scripts/setup.sh first")
  endif()
endforeach()

# Lua 5.3 as a static library. The engine's build forces in a header of ours that
# defines the state-lock hooks; the stock build (for comparisons) leaves them out.
file(GLOB LUA_SOURCES "${LUA_SRC}/*.c")
list(REMOVE_ITEM LUA_SOURCES "${LUA_SRC}/lua.c" "${LUA_SRC}/luac.c")
function(vt_lua_library name sources)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} SYSTEM PUBLIC "${LUA_SRC}")
  target_compile_options(${name} PRIVATE -O2 -w)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
endfunction()
vt_lua_library(lua53_stock "${LUA_SOURCES}")
# The engine's io library and auxiliary library list the files they open with their
# state (engine/lua/tracked_io.c, tracked_aux.c include the stock files); the string and
# utf8 libraries are copies with poll points in their long loops (poll_points.cmake).
include("${CMAKE_SOURCE_DIR}/engine/lua/poll_points.cmake")
set(LUA_ENGINE_SOURCES ${LUA_SOURCES})
list(REMOVE_ITEM LUA_ENGINE_SOURCES "${LUA_SRC}/liolib.c" "${LUA_SRC}/lauxlib.c" "${LUA_SRC}/lstrlib.c"
  "${LUA_SRC}/lutf8lib.c")
list(APPEND LUA_ENGINE_SOURCES "${VT_POLLED_STRLIB}" "${VT_POLLED_UTF8LIB}")
vt_lua_library(lua53 "${LUA_ENGINE_SOURCES}")
target_compile_options(lua53 PRIVATE -include "${CMAKE_SOURCE_DIR}/engine/lua_user.h")
target_include_directories(lua53 PRIVATE "${CMAKE_SOURCE_DIR}/engine")
# The API and the auxiliary library without the lock, for the libraries that the
# interpreter calls with the lock held (engine/lua_user.h).
target_sources(lua53 PRIVATE "${CMAKE_SOURCE_DIR}/engine/lua/held_api.c" "${CMAKE_SOURCE_DIR}/engine/lua/held_aux.c"
  "${CMAKE_SOURCE_DIR}/engine/lua/tracked_io.c" "${CMAKE_SOURCE_DIR}/engine/lua/tracked_aux.c")

# Scintilla's Win32 editing control as a static library.
set(SCI "${SCI_ROOT}/scintilla")
file(GLOB SCI_SOURCES "${SCI}/src/*.cxx")
list(APPEND SCI_SOURCES "${SCI}/win32/PlatWin.cxx" "${SCI}/win32/ScintillaWin.cxx" "${SCI}/win32/HanjaDic.cxx")
add_library(scintilla STATIC ${SCI_SOURCES})
target_include_directories(scintilla SYSTEM PUBLIC "${SCI}/include")
target_include_directories(scintilla PRIVATE "${SCI}/src" "${SCI}/win32")
target_compile_definitions(scintilla PRIVATE NDEBUG)
target_compile_options(scintilla PRIVATE -O2 -w)
target_link_libraries(scintilla PUBLIC gdi32 user32 imm32 ole32 uuid oleaut32 msimg32)

# Lexilla's shared lexer code and its Lua lexer only, with a catalogue that knows "lua".
set(LEX "${SCI_ROOT}/lexilla")
file(GLOB LEX_SOURCES "${LEX}/lexlib/*.cxx")
add_library(lexilla STATIC ${LEX_SOURCES} "${LEX}/lexers/LexLua.cxx" "${CMAKE_SOURCE_DIR}/cmake/lexer_catalogue.cxx")
target_include_directories(lexilla SYSTEM PUBLIC "${LEX}/include" "${SCI}/include")
target_include_directories(lexilla PRIVATE "${LEX}/lexlib")
target_compile_options(lexilla PRIVATE -O2 -w)

# Boost.Regex, header-only. The cross compiler sees only the boost folder, never /usr/include.
set(VT_BOOST_INCLUDE "${CMAKE_BINARY_DIR}/boost-include")
file(MAKE_DIRECTORY "${VT_BOOST_INCLUDE}")
file(CREATE_LINK /usr/include/boost "${VT_BOOST_INCLUDE}/boost" SYMBOLIC)
add_library(boost_regex INTERFACE)
target_include_directories(boost_regex SYSTEM INTERFACE "${VT_BOOST_INCLUDE}")
target_compile_definitions(boost_regex INTERFACE BOOST_REGEX_STANDALONE)

# GoogleTest from Debian's source package.
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
