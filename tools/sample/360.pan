# The built-in sample tour: a link spot in each panorama leads to the other.
# "from" linkYaw linkPitch linkFov "to" startYaw startPitch startFov
"Sample" 45 -12 30 "Garden" 45 0 83.974
"Garden" -135 -12 30 "Sample" -135 0 83.974
