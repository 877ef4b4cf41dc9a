# Where an installation puts its files, relative to the install prefix. The
# prefix is the root of the tree: "/" for the system and the packages, any
# directory for a trial installation (`make install PREFIX=/tmp/root` gives
# /tmp/root/opt/quorvel/quorvel and so on), so the same layout works in both.
# The program keeps its directory under /opt because its profile lives
# beside it.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "Root of the installed tree" FORCE)
endif()

set(QUORVEL_INSTALL_PROGRAMDIR opt/quorvel)
set(QUORVEL_INSTALL_BINDIR usr/bin)
set(QUORVEL_INSTALL_DATADIR usr/share)
set(QUORVEL_INSTALL_MANDIR usr/share/man)
set(QUORVEL_INSTALL_DOCDIR usr/share/doc)
set(QUORVEL_INSTALL_AUTOSTARTDIR etc/xdg/autostart)
set(QUORVEL_INSTALL_USERUNITDIR usr/lib/systemd/user)
# The simulated node's libraries, one directory per flavour, to be named in
# LD_LIBRARY_PATH.
set(QUORVEL_INSTALL_SIMLIBDIR usr/lib/quorvel-sim)

# quorvel_install_rooted(<template> <directory> <name> <component> [<variable> <value>]...)
# Installs a file made from a template at install time, when the root of the
# tree is known: @QUORVEL_ROOT@ becomes it ("" for the system, the prefix for
# a trial tree), so the paths inside hold wherever the tree is installed.
# Each value may name @QUORVEL_ROOT@ as well.
function(quorvel_install_rooted template directory name component)
  set(assignments "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs variable value)
    string(APPEND assignments
      "set(${variable} [==[${value}]==])\nstring(CONFIGURE \"\${${variable}}\" ${variable} @ONLY)\n")
  endwhile()
  install(CODE "
    string(REGEX REPLACE \"/+\$\" \"\" QUORVEL_ROOT \"\${CMAKE_INSTALL_PREFIX}\")
    ${assignments}
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${directory}/${name}\")
    message(STATUS \"Installing: \${target}\")
    configure_file(\"${template}\" \"\${target}\" @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  " COMPONENT ${component})
endfunction()
