# The HTML editing control's window benchmark: the control and the window layer.
target_link_libraries(bench_htmledit_window PRIVATE scrivlet_static platform::windowing)
