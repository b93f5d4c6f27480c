# Run by CPack on the staging tree before it is packed: the install tree
# template's runtime directories (runlog/, sec_policy/, tmp/) hold only
# placeholders there. They are left out of the package, which would
# otherwise own directories full of data; postinst makes them.
foreach(dir runlog sec_policy tmp)
  file(REMOVE_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_INSTALL_PREFIX}/${dir}")
endforeach()
