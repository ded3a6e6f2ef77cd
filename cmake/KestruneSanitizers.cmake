# KESTRUNE_SANITIZERS=address,undefined (or thread) instruments every target.
if(KESTRUNE_SANITIZERS)
    set(_kestrune_san_flags -fsanitize=${KESTRUNE_SANITIZERS} -fno-omit-frame-pointer)
    if(KESTRUNE_SANITIZERS MATCHES "undefined")
        list(APPEND _kestrune_san_flags -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${_kestrune_san_flags})
    add_link_options(-fsanitize=${KESTRUNE_SANITIZERS})
endif()
