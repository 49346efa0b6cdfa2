# A Debian package of the whole installation: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME "save-as-orlix-pdf")
set(CPACK_PACKAGE_VENDOR "Orlix Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert documents to PDF")
set(CPACK_PACKAGE_DESCRIPTION
    "A small dialog that takes a document (PDF, PostScript, EPS, XPS or an image),
asks for the conversion preset, the target folder and what to do with an
existing file, and makes the PDF with its own converter (Ghostscript, qpdf
and MuPDF). No other program is needed.")
set(CPACK_PACKAGE_CONTACT "Orlix Software"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
# The libraries the program links come from dpkg-shlibdeps (dpkg-dev). The Qt platform plugins
# are loaded at run time, so dpkg-shlibdeps cannot see them; without them no window opens. The
# converter runs Ghostscript as a program, which dpkg-shlibdeps cannot see either.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's image plugins (TIFF, WebP, ...) are loaded the same way; the converter reads images with them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins, ghostscript, mupdf-tools")
# Qt's own catalogues translate the file panels; the portal's or GTK's theme brings the
# desktop's own file chooser (without either, Qt's own panel is used).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, qt6-xdgdesktopportal-platformtheme | qt6-gtk-platformtheme")
# The print queue: postinst makes it (and the agent's autostart entry), prerm takes it away.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/prerm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Printing to the dialog needs CUPS; the dialog itself does not.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, cups-filters")

include(CPack)
