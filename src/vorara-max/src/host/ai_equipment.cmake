# What forms and the object script offer beyond their handlers: AI tools run for the
# runtime's assistant, and the equipment classes of "objects/objects.py".
target_sources(vorara-max PRIVATE
  src/host/ai_tools.cpp
  src/host/equipment_classes.cpp
)
