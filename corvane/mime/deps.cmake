# Feed item pictures are scaled and written as JPEG through the image layer.
target_link_libraries(corvane_obj PUBLIC platform_images)
