# Joins resource sources into one (-DSOURCES=a;b -DOUT=file). Picture paths
# are relative to each source, so they are made absolute on the way.
set(joined "")
foreach(src ${SOURCES})
  get_filename_component(dir ${src} DIRECTORY)
  file(READ ${src} text)
  string(REGEX REPLACE "(\n[ \t]*(bitmap|icon)[ \t]+[0-9]+[ \t]+\")([^/\"][^\"]*\")" "\\1${dir}/\\3" text "\n${text}")
  string(APPEND joined "# ---- ${src}\n${text}\n")
endforeach()
file(WRITE ${OUT}.tmp "${joined}")
file(RENAME ${OUT}.tmp ${OUT})
