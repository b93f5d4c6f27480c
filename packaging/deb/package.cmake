# The Debian package of the agent, built by CPack's DEB generator (`make deb`
# or `cmake --build <build> --target deb`). The package holds what
# `cmake --install` lays into the install directory, plus the files that run
# the agent as a service, which a plain `cmake --install` leaves alone: they
# belong to the `service` component, excluded from the default install.
set(AGENT_DEB_PREFIX /usr/local/zelmor_agent)
set(deb_dir ${CMAKE_CURRENT_LIST_DIR})
set(deb_out ${PROJECT_BINARY_DIR}/packaging/deb)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/zelmor-agent.service
        DESTINATION /lib/systemd/system COMPONENT service EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/logrotate/zelmor-agent
        DESTINATION /etc/logrotate.d COMPONENT service EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/agentctl
        DESTINATION /usr/share/bash-completion/completions COMPONENT service EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/lintian-overrides DESTINATION /usr/share/lintian/overrides
        RENAME zelmor-agent COMPONENT service EXCLUDE_FROM_ALL)

# /usr/share/doc: the copyright file and the changelog, compressed the way
# Debian tools expect (gzip -9, no name or time stamp in the header).
configure_file(${deb_dir}/changelog.in ${deb_out}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${deb_out}/changelog RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${deb_out}/changelog")
endif()
install(FILES ${deb_dir}/copyright ${deb_out}/changelog.gz
        DESTINATION /usr/share/doc/zelmor-agent COMPONENT service EXCLUDE_FROM_ALL)

# conffiles: every settings file of the install tree template (config.xml and
# everything under config/), so that an upgrade keeps what the agent or the
# administrator changed, and the logrotate file. The runtime data (databases,
# rule files, logs) is not shipped; the maintainer scripts own it.
file(GLOB_RECURSE settings_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/dist
     ${PROJECT_SOURCE_DIR}/dist/config.xml ${PROJECT_SOURCE_DIR}/dist/config/*)
list(SORT settings_files)
set(conffiles "/etc/logrotate.d/zelmor-agent\n")
foreach(file ${settings_files})
  string(APPEND conffiles "${AGENT_DEB_PREFIX}/${file}\n")
endforeach()
file(WRITE ${deb_out}/control/conffiles "${conffiles}")
foreach(script postinst prerm postrm)
  configure_file(${deb_dir}/${script} ${deb_out}/control/${script} COPYONLY)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelmor-agent)
set(CPACK_PACKAGE_VENDOR "Zelmor")
set(CPACK_PACKAGE_CONTACT "Zelmor agent maintainers <agent@zelmor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zelmor host security agent for Linux servers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The agent host loads the agent's plug-ins (IP blacklist, resource\n\
monitoring, cloud center link, web server manager) and serves the\n\
management console over a Unix socket. The package installs it under\n\
${AGENT_DEB_PREFIX} and runs it as the systemd service zelmor-agent.")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends are what dpkg-shlibdeps finds the binaries link; our own libraries
# in lib/ are found through the binaries' $ORIGIN run path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS .${AGENT_DEB_PREFIX}/lib)
# Programs the agent runs, which no link shows: iptables and iptables-restore
# enforce the blacklist, ps and killall find and stop web servers. Without
# them the agent starts but neither enforces the blacklist nor finds running
# web servers, hence Recommends.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "iptables, procps, psmisc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb_out}/control/conffiles ${deb_out}/control/postinst
    ${deb_out}/control/prerm ${deb_out}/control/postrm)
set(CPACK_STRIP_FILES ON)
# Everything is laid out below DESTDIR, so the absolute destinations of the
# service component land in the package, never on the build machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${AGENT_DEB_PREFIX})
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};service;/")
# The install tree template's placeholders and runtime directories are made
# by postinst (with their modes), not shipped.
set(CPACK_PRE_BUILD_SCRIPTS ${deb_dir}/strip_data_dirs.cmake)
include(CPack)

# `deb`: build what the package holds, then the package.
add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  USES_TERMINAL)
foreach(target agent_host agentctl cloud_join base_linux litexml_linux ipfilter_linux
               ip_blacklist_linux system_rad_linux cloud_center_linux web_server_manager_linux)
  if(TARGET ${target})
    add_dependencies(deb ${target})
  endif()
endforeach()
