# cmake -DGZIP=... -DIN=file -DOUT=file.gz -P gzip.cmake
# Compresses as Debian packages want (gzip -9n): best compression, and no
# file name or time stamp in the header, so the output depends on IN only.
execute_process(COMMAND "${GZIP}" -9n -c "${IN}" OUTPUT_FILE "${OUT}" COMMAND_ERROR_IS_FATAL ANY)
