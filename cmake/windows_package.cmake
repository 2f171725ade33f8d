# What `cmake --install` puts under the prefix in a Windows build: the
# programs, side by side in one folder as a sysop unpacks them.
install(TARGETS kelto keltomsg RUNTIME DESTINATION .)
